// The window of one log: a tree of its top-level entries, whose nested
// entries are read from the file when an item is expanded. A live log adds
// items from whichever thread writes it; a file opened from disk is read
// once, read-only.
#pragma once
#include <QPointF>
#include <QDialog>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gui/CommandTarget.h"
#include "log/LogObserver.h"
#include "log/LogReader.h"

class CLog;
class CChildFrame;
class QLineEdit;
class QPagedPaintDevice;
class QPainter;

class CLogView : public QTreeWidget, public ILogObserver, public ICommandTarget {
    Q_OBJECT
public:
    // A live log (not owned): the view observes it until destroyed.
    explicit CLogView(CLog* log, QWidget* parent = nullptr);
    // A log file from disk: false from Load when it cannot be read.
    explicit CLogView(std::string path, QWidget* parent = nullptr);
    ~CLogView() override;

    // Reads a file opened from disk: a box ("File open failed") when it
    // cannot be opened, and the window stays empty.
    bool Load();

    bool IsActive() const { return itsLog != nullptr; }
    CLog* Log() const { return itsLog; }

    // ILogObserver: any thread; the notices are queued, in writing order,
    // and a burst of them costs one update of the tree.
    void OnLogTopEntry(const std::string& text, uint64_t nested_offset) override;
    void OnLogPlaceholder() override;
    void OnLogCleared() override;

    bool OnCmdMsg(uint32_t id, CCmdUI* ui) override;

    // The command "Logging Level...".
    void OnFileLogLevel();
    // The visible lines, two blanks per level of depth below the top.
    std::vector<std::string> PrintLines() const;
    // Prints the visible lines (PaintLogPages) on a printer or PDF writer.
    void Print(QPagedPaintDevice* device) const;
    // Delivers the queued notices now (the UI thread).
    void Flush();

private:
    struct Notice {
        enum Kind { Top, Placeholder, Clear } kind;
        std::string text;
        uint64_t offset;
    };
    void Queue(Notice notice);
    void OnItemExpanded(QTreeWidgetItem* item);
    void OnItemCollapsed(QTreeWidgetItem* item);
    QTreeWidgetItem* AddTopItem(const std::string& text, uint64_t offset);
    void AddPlaceholder(QTreeWidgetItem* item);

    CLog* itsLog = nullptr;
    std::string itsPath;

    std::mutex itsNoticeMutex;
    std::vector<Notice> itsNotices;  // guarded by itsNoticeMutex
    bool itsFlushQueued = false;     // guarded by itsNoticeMutex
};

// Paints `lines` as the pages of a printed log with `painter`, at the
// resolution of the painter's device: "Courier New" 10 points, each line
// one font height plus leading below the last, the first line's top an
// inch below and its left half an inch right of the paper's edge; 49 lines
// on the first page and 50 on every other. `newPage` starts each page
// after the first; false from it ends the job. `margins`: where the
// device's origin lies on the paper, in points (a printer's origin is the
// corner of its printable area, not of the sheet); none for an image.
void PaintLogPages(QPainter& painter, const std::vector<std::string>& lines, const std::function<bool()>& newPage,
                   QPointF margins = {});

// "Logging level": a whole number from 0 to 20.
class CLogLevelDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLogLevelDlg(int level, QWidget* parent = nullptr);
    int itsLogLevel;
    QLineEdit* Edit() const { return itsEdit; }
    void accept() override;

private:
    QLineEdit* itsEdit;
};
