// "Open Session": a recorded data file chosen by agent name and by date and
// time instead of by file name.
#pragma once
#include <QDialog>
#include <QString>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

class CEasyOpenDlg : public QDialog {
    Q_OBJECT
public:
    explicit CEasyOpenDlg(QWidget* parent = nullptr);

    const std::string& GetPathName() const { return m_pathname; }

    void FillAgentAndDateTimeList();
    void FillAgentList();
    void FillDateTimeList(const QString& agent);

    QPushButton* m_okButton;
    QListWidget* m_agentsListBox;
    QListWidget* m_dateTimeListBox;
    QLineEdit* m_directoryEdit;
    std::string m_directory;
    std::string m_pathname;
    std::vector<std::string> m_originalFilenameArray;

private:
    void OnChangeDirectoryEdit(const QString& text);
    void OnSelchangeDateTime();
    // The data file names of the directory (names only).
    std::vector<std::string> DataFiles() const;
};
