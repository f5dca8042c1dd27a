/*
 * Shows a hub log as a tree, either live from a CLog or read from a log file, and prints whatever
 * is visible. Top entries carry the offset of their nested part. Their children are read only on
 * expansion and dropped again on collapse, with an empty placeholder keeping the expand arrow.
 * Notices from a live log may arrive off the GUI thread, so they are queued under a mutex and
 * applied in one queued Flush. Printing lays the visible lines out in a fixed-width font across
 * pages; a small dialog sets the log's discard level.
 */
#include "gui/LogView.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTreeWidgetItemIterator>

#include "gui/Commands.h"
#include "log/Log.h"
#include "platform/MessageBox.h"
#include "session/PrintPages.h"

namespace {

// Item data role that holds a top entry's nested offset.
constexpr int kOffsetRole = Qt::UserRole;

// Builds the item tree from the node tree, depth first.
void AddNodes(QTreeWidgetItem* parent, const std::vector<LogTreeNode>& nodes) {
    for (const LogTreeNode& n : nodes) {
        auto* item = new QTreeWidgetItem(parent, QStringList(QString::fromStdString(n.text)));
        AddNodes(item, n.children);
    }
}

}  // namespace

CLogView::CLogView(CLog* log, QWidget* parent) : QTreeWidget(parent), itsLog(log) {
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setObjectName("CLogView");
    connect(this, &QTreeWidget::itemExpanded, this, &CLogView::OnItemExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &CLogView::OnItemCollapsed);
    // Only the live constructor registers for notices. The file constructor leaves itsLog null,
    // which selects file reads everywhere else.
    itsLog->SetLogObserver(this);
}

// A file-backed view shows nothing until Load is called.
CLogView::CLogView(std::string path, QWidget* parent) : QTreeWidget(parent), itsPath(std::move(path)) {
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setObjectName("CLogView");
    connect(this, &QTreeWidget::itemExpanded, this, &CLogView::OnItemExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &CLogView::OnItemCollapsed);
}

CLogView::~CLogView() {
    // Waits for a notice in progress; none comes after it. A flush still
    // queued dies with this object.
    if (itsLog) itsLog->SetLogObserver(nullptr);
}

// Each top entry with nested content gets a placeholder so it can be expanded. On failure the path
// appears in a message box and the tree stays empty.
bool CLogView::Load() {
    std::vector<LogTopItem> items;
    if (!load_log_file(itsPath, &items)) {
        VxMessageBox(itsPath, "File open failed", BoxIcon::Exclamation);
        return false;
    }
    for (const LogTopItem& top : items) {
        QTreeWidgetItem* item = AddTopItem(top.text, top.nested_offset);
        if (top.has_nested) AddPlaceholder(item);
    }
    return true;
}

QTreeWidgetItem* CLogView::AddTopItem(const std::string& text, uint64_t offset) {
    auto* item = new QTreeWidgetItem(this, QStringList(QString::fromStdString(text)));
    item->setData(0, kOffsetRole, QVariant::fromValue<qulonglong>(offset));
    return item;
}

void CLogView::AddPlaceholder(QTreeWidgetItem* item) {
    // Adds at most one placeholder, and only to an item with no children.
    if (item->childCount() == 0) new QTreeWidgetItem(item, QStringList(QString()));
}

void CLogView::OnLogTopEntry(const std::string& text, uint64_t nested_offset) {
    Queue({Notice::Top, text, nested_offset});
}

void CLogView::OnLogPlaceholder() { Queue({Notice::Placeholder, {}, 0}); }

void CLogView::OnLogCleared() { Queue({Notice::Clear, {}, 0}); }

// Only the first notice of a burst schedules Flush; later ones just append until Flush takes the
// batch.
void CLogView::Queue(Notice notice) {
    std::lock_guard lock(itsNoticeMutex);
    itsNotices.push_back(std::move(notice));
    if (itsFlushQueued) return;
    itsFlushQueued = true;
    // One flush for the whole burst; dropped if the view goes first.
    QMetaObject::invokeMethod(this, [this] { Flush(); }, Qt::QueuedConnection);
}

void CLogView::Flush() {
    std::vector<Notice> notices;
    {
        std::lock_guard lock(itsNoticeMutex);
        // The list is swapped out and the flag cleared under the lock, so a notice that arrives
        // during the loop schedules a new flush instead of being missed.
        notices.swap(itsNotices);
        itsFlushQueued = false;
    }
    if (notices.empty()) return;
    // Updates stay off while a batch is applied, so a burst redraws once.
    setUpdatesEnabled(false);
    for (const Notice& n : notices) {
        switch (n.kind) {
        case Notice::Top: AddTopItem(n.text, n.offset); break;
        case Notice::Placeholder:
            // A placeholder belongs to the latest top entry and is ignored when the tree is empty,
            // as after a Clear.
            if (topLevelItemCount() > 0) AddPlaceholder(topLevelItem(topLevelItemCount() - 1));
            break;
        case Notice::Clear: clear(); break;
        }
    }
    setUpdatesEnabled(true);
}

void CLogView::OnItemExpanded(QTreeWidgetItem* item) {
    // Only top items load children on demand; nested items keep what was added.
    if (item->parent() != nullptr) return;
    const uint64_t offset = item->data(0, kOffsetRole).toULongLong();
    std::vector<LogTreeNode> nodes;
    if (itsLog) nodes = itsLog->ExpandLogItem(offset);
    else expand_log_file_item(itsPath, offset, &nodes);
    setUpdatesEnabled(false);
    // Replaces the placeholder or earlier children with the nodes just read.
    qDeleteAll(item->takeChildren());
    AddNodes(item, nodes);
    setUpdatesEnabled(true);
}

void CLogView::OnItemCollapsed(QTreeWidgetItem* item) {
    if (item->parent() != nullptr) return;
    // Read anew at the next expansion, with whatever was written meanwhile.
    qDeleteAll(item->takeChildren());
    AddPlaceholder(item);
}

std::vector<std::string> CLogView::PrintLines() const {
    std::vector<std::string> lines;
    // Pre-order walk over all items. An item counts as shown only when every ancestor is expanded,
    // and it is indented two spaces per level: a child of an expanded top item gets two leading
    // spaces.
    for (QTreeWidgetItemIterator it(const_cast<CLogView*>(this)); *it; ++it) {
        QTreeWidgetItem* item = *it;
        bool shown = true;
        int depth = 0;
        for (QTreeWidgetItem* p = item->parent(); p; p = p->parent(), ++depth)
            if (!p->isExpanded()) shown = false;
        if (!shown) continue;
        lines.push_back(std::string(2 * depth, ' ') + item->text(0).toStdString());
    }
    return lines;
}

void PaintLogPages(QPainter& p, const std::vector<std::string>& lines, const std::function<bool()>& newPage,
                   QPointF margins) {
    QPaintDevice* device = p.device();
    // Nothing is painted when the painter has no device.
    if (!device) return;
    // One coordinate system, the device's own pixels: the font's point size
    // is resolved for the device, and the margins are converted from
    // inches at its resolution. (A painter scaled to twentieths of a point
    // would shrink a point-sized font a second time.)
    QFont font("Courier New");
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(10.0);
    font.setWeight(QFont::Normal);
    p.setFont(QFont(font, device));
    const QFontMetricsF fm(p.font(), device);
    const qreal lineStep = fm.height() + fm.leading();
    // Half an inch and an inch from the paper's edges: the printer's own
    // margins are already behind the origin (they made it 45.75 and 81.7
    // points instead of 36 and 72).
    const qreal left = std::max<qreal>(0.0, device->logicalDpiX() * (0.5 - margins.x() / 72.0));
    const qreal top = std::max<qreal>(0.0, device->logicalDpiY() * (1.0 - margins.y() / 72.0));
    const size_t pages = LogPrintPageCount(lines.size());
    for (size_t page = 0; page < pages; ++page) {
        // Every page after the first needs newPage, and printing stops when it fails.
        if (page > 0 && !newPage()) return;
        const LogPrintRange range = LogPrintPage(page, lines.size());
        for (size_t i = 0; i < range.count; ++i) {
            // Baselines step by height plus leading, offset by the ascent so the first line's top
            // sits at `top`.
            const qreal baseline = top + static_cast<qreal>(i) * lineStep + fm.ascent();
            p.drawText(QPointF(left, baseline), QString::fromStdString(lines[range.first + i]));
        }
    }
}

void CLogView::Print(QPagedPaintDevice* device) const {
    const std::vector<std::string> lines = PrintLines();
    QPainter p(device);
    // Nothing is printed if the painter could not begin on the device.
    if (!p.isActive()) return;
    // Unless the job prints on the whole sheet, the origin is the corner of
    // the printable area.
    const QPageLayout layout = device->pageLayout();
    QPointF margins;
    // The paint rect's top-left in points is the unprintable margin; in full-page mode the origin
    // is the sheet's corner and zero margins are passed.
    if (layout.mode() != QPageLayout::FullPageMode) margins = layout.paintRect(QPageLayout::Point).topLeft();
    PaintLogPages(p, lines, [device] { return device->newPage(); }, margins);
}

bool CLogView::OnCmdMsg(uint32_t id, CCmdUI* ui) {
    switch (id) {
    case ID_FILE_LOG_LEVEL:
        // The level command needs a live log, so file views report it disabled.
        if (!itsLog) {
            if (ui) ui->enabled = false;
            return true;
        }
        if (!ui) OnFileLogLevel();
        return true;
    case ID_FILE_CLOSE:
        if (!ui) {
            // Closes the nearest enclosing MDI sub-window.
            for (QWidget* w = parentWidget(); w; w = w->parentWidget())
                if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) {
                    frame->close();
                    break;
                }
        }
        return true;
    case ID_FILE_PRINT:
        if (!ui) {
            QPrinter printer;
            QPrintDialog dlg(&printer, this);
            if (dlg.exec() == QDialog::Accepted) Print(&printer);
        }
        return true;
    case ID_FILE_PRINT_PREVIEW:
        if (!ui) {
            QPrintPreviewDialog dlg(this);
            // The preview asks for pages whenever it repaints, and each request prints again onto
            // its printer.
            connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { Print(p); });
            dlg.exec();
        }
        return true;
    default: return false;
    }
}

void CLogView::OnFileLogLevel() {
    CLogLevelDlg dlg(itsLog->GetDiscardLevel(), this);
    // The log is changed only on OK, after accept has checked the value.
    if (dlg.exec() == QDialog::Accepted) itsLog->SetDiscardLevel(dlg.itsLogLevel);
}

CLogLevelDlg::CLogLevelDlg(int level, QWidget* parent)
    : QDialog(parent), itsLogLevel(level), itsEdit(new QLineEdit(QString::number(level), this)) {
    setWindowTitle("Logging level");
    setObjectName("CLogLevelDlg");
    auto* form = new QFormLayout(this);
    auto* label = new QLabel("&Maximum logging level:", this);
    label->setBuddy(itsEdit);
    form->addRow(label, itsEdit);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("&OK", QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void CLogLevelDlg::accept() {
    bool ok = false;
    const int value = itsEdit->text().trimmed().toInt(&ok);
    // Accepts whole numbers 0 through 20 after trimming spaces, so " 7 " gives 7. "21" or "3.5"
    // keeps the dialog open with the text selected for retyping.
    if (!ok || value < 0 || value > 20) {
        VxMessageBox("Please enter an integer between 0 and 20.", "", BoxIcon::Exclamation);
        itsEdit->setFocus();
        itsEdit->selectAll();
        return;
    }
    itsLogLevel = value;
    QDialog::accept();
}
