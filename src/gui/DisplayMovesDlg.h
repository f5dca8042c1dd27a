// "Display Past Moves": every move performed during the session, a jump to
// the sample it was taken from, and the list saved as a ".mov" file.
// Modeless; the hub view creates it once and shows or hides it.
#pragma once
#include <QDialog>
#include <QString>
#include <cstddef>
#include <cstdint>

class IHubViewHost;
class QPushButton;
class QTreeWidget;

class CDisplayMovesDlg : public QDialog {
    Q_OBJECT
public:
    explicit CDisplayMovesDlg(IHubViewHost* view, QWidget* parent = nullptr);
    // Places and sizes the dialog, hidden.
    void Create();
    // After a completed move operation: appends the rows of the moves the
    // document recorded since the last call.
    void UpdateMoves();
    void AddItem(const QString& time, int slot, const QString& portName, const QString& currentSegment,
                 const QString& futureSegment, uint32_t loadNumber);
    void OnViewSample();
    void OnSaveToFile();

    IHubViewHost* m_pView;
    QPushButton* m_okButton;  // "&Close"
    QPushButton* m_viewSampleButton;
    QPushButton* m_saveToFileButton;
    QTreeWidget* m_movesListCtrl;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Esc and the window's close button act as "&Close".
    void reject() override;

private:
    void OnClose();
    // `dataFile`: the data file the sample number belongs to ("" unknown).
    void AddRow(const QStringList& texts, uint32_t loadNumber, const QString& dataFile);

    size_t itsShownMoves = 0;  // moves of the document already listed
};
