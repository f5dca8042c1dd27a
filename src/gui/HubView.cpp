/*
 * Shows a hub session as plain text and keeps the child window's state icon, the session log
 * window and two commands in step with the document. The document calls back through IHubView:
 * each change rebuilds the whole text in Refresh and asks the main frame to update its command
 * states. Closing starts a poll that deletes the enclosing frame once the document allows it. The
 * log window is made once, only hidden when closed, and deleted before the view gives up its
 * document.
 */
#include "gui/HubView.h"

#include <QMdiArea>
#include <QTimer>
#include <cstdio>

#include "gui/ChildFrame.h"
#include "gui/Commands.h"
#include "gui/Icons.h"
#include "gui/LogView.h"
#include "gui/MainFrame.h"
#include "log/Log.h"

namespace {

// Each document state maps to the phrase in the header line; the three aborting states share one
// phrase, and NewLoadSelected reads as idle.
const char* StateText(DocStateType s) {
    switch (s) {
    case Idle: return "idle";
    case PollingSession: return "retrieving the configuration";
    case PollingLoad: return "retrieving loads";
    case Confirming: return "waiting for confirmation";
    case Moving: return "moving ports";
    case AbortingPollingSession:
    case AbortingPollingLoad:
    case AbortingMoving: return "interrupting";
    case NewLoadSelected: return "idle";
    }
    // Reached only for a value that no case names.
    return "idle";
}

// Old data overrides every state. Only Passive selects the passive family, so confirm mode draws
// active icons: confirm mode while in PollingLoad gives ActivePollingLoad.
StateIcon IconFor(const CHubDoc& doc) {
    if (doc.IsOldData()) return StateIcon::OldData;
    const bool active = doc.GetOperationalMode() != Passive;
    switch (doc.GetDocState()) {
    case PollingSession:
    case AbortingPollingSession: return active ? StateIcon::ActivePollingSession : StateIcon::PassivePollingSession;
    case PollingLoad:
    case AbortingPollingLoad: return active ? StateIcon::ActivePollingLoad : StateIcon::PassivePollingLoad;
    case Moving:
    case AbortingMoving:
    // Confirming shares the moving icon, which has no passive variant.
    case Confirming: return StateIcon::ActiveMoving;
    default: break;
    }
    // When not busy, automatic polling shows the waiting icon and manual polling the idle one.
    if (doc.IsPollingAutomatic()) return active ? StateIcon::ActiveWaiting : StateIcon::PassiveWaiting;
    return active ? StateIcon::ActiveIdle : StateIcon::PassiveIdle;
}

// Walks up from the widget itself to the first enclosing CChildFrame; null when the view is not
// inside one.
CChildFrame* FrameOf(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* f = qobject_cast<CChildFrame*>(p)) return f;
    return nullptr;
}

}  // namespace

CHubView::CHubView(std::unique_ptr<CHubDoc> doc, CMainFrame* mainFrame)
    : itsDoc(std::move(doc)), itsMainFrame(mainFrame) {
    setObjectName("CHubView");
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font("Monospace");
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    // Registers as the document's view so its notices reach this object; the destructor undoes it.
    itsDoc->SetView(this);
}

CHubView::~CHubView() {
    // The log's window goes before the log it shows.
    delete itsLogFrame.data();
    // The document member is destroyed only after this body, so it is told to forget the view
    // while both still exist.
    itsDoc->SetView(nullptr);
}

void CHubView::CreateLogWindow() {
    CLog* log = itsDoc->GetSessionLog();
    // Does nothing without a session log or when the window already exists, so a second call adds
    // no second window.
    if (!log || itsLogFrame) return;
    itsLogFrame = new CChildFrame(WindowKind::Log);
    // Closing the log window only hides it, so the pointer stays set and the log command can show
    // it again.
    itsLogFrame->hideOnClose = true;
    itsLogFrame->setWidget(new CLogView(log));
    itsLogFrame->setWindowTitle(QString::fromStdString(log->GetTitle()));
    itsMainFrame->AddChild(itsLogFrame, false);
}

void CHubView::Refresh() {
    const CHubDoc& d = *itsDoc;
    QString text;
    text += QString("%1: %2, %3 mode, %4 polling\n")
                .arg(QString::fromStdString(d.GetTitle()), StateText(d.GetDocState()),
                     d.GetOperationalMode() == Active ? "active" : d.GetOperationalMode() == Confirm ? "confirm" : "passive",
                     d.IsPollingAutomatic() ? "automatic" : "manual");
    text += QString("Samples: %1, selected: %2\n\n").arg(d.GetLoadCount()).arg(d.WhichLoadSelected());
    // Segments count from 1, and undefined or nonexistent ones are skipped. The number is padded
    // to width 2 and the name left-justified to 20. The load shows only while the view-load flag
    // is set, otherwise a dash: 42.5 prints "42.5%".
    for (int seg = 1; seg <= d.GetNumSegments(); ++seg) {
        if (d.GetSegmentState(seg) == UNDEF || d.GetSegmentState(seg) == NON_EXISTANT) continue;
        text += QString("Segment %1 %2: %3%\n")
                    .arg(seg, 2)
                    .arg(QString::fromStdString(d.GetSegmentName(seg)), -20)
                    .arg(d.GetViewLoad() ? QString::number(d.GetSegmentLoad(seg), 'f', 1) : QString("-"));
    }
    // Slots run from 1 to MAX_SLOTS, and each existing slot lists its ports with their current
    // segment.
    for (int slot = 1; slot <= MAX_SLOTS; ++slot) {
        if (d.GetSlotState(slot) == UNDEF || d.GetSlotState(slot) == NON_EXISTANT) continue;
        text += QString("\nSlot %1 %2\n").arg(slot).arg(QString::fromStdString(d.GetSlotName(slot)));
        for (int port = 1; port <= d.GetSlotNumPorts(slot); ++port) {
            text += QString("  %1 %2 segment %3")
                        .arg(port, 2)
                        .arg(QString::fromStdString(d.GetPortName(slot, port)), -20)
                        .arg(d.GetPortCurSegment(slot, port));
            if (d.GetViewLoad()) text += QString(" %1%").arg(d.GetPortLoad(slot, port), 0, 'f', 1);
            const int to = d.GetPortNewSegment(slot, port);
            // An arrow appears only for a nonzero new segment that differs from the current one:
            // current 2 and new 5 append " -> 5".
            if (to != 0 && to != d.GetPortCurSegment(slot, port)) text += QString(" -> %1").arg(to);
            text += "\n";
        }
    }
    setPlainText(text);
    // Redrawn on every refresh; DrawStateIcon caches its pixmaps, so this copies a stored image.
    if (CChildFrame* frame = FrameOf(this)) frame->SetStateIcon(QIcon(DrawStateIcon(IconFor(d))));
}

void CHubView::OnDocumentChanged(int) {
    Refresh();
    // Command states can depend on the document state, so they are queried again after each
    // change.
    itsMainFrame->UpdateCommandUI();
}

void CHubView::OnConfirmMoves() {
    // No confirmation dialog in this view yet: the moves are declined, so a
    // confirm session behaves as a passive one.
    itsDoc->OnConfirmMovesResponse(0);
}

void CHubView::OnDocumentClosed() {
    // The frame goes once the worker has let go of the document.
    auto* timer = new QTimer(this);
    // Checks every 20 ms until CanDestroy holds, then stops and schedules the frame's deletion
    // through the event loop, not from inside this slot. The timer is a child of the view and goes
    // with it.
    connect(timer, &QTimer::timeout, this, [this, timer] {
        if (!itsDoc->CanDestroy()) return;
        timer->stop();
        if (CChildFrame* frame = FrameOf(this)) frame->deleteLater();
    });
    timer->start(20);
}

// With `ui` the view only reports a command's state; without it, it carries out the command.
// Returns false for commands it does not handle.
bool CHubView::OnCmdMsg(uint32_t id, CCmdUI* ui) {
    switch (id) {
    case ID_FILE_CLOSE:
        // Close is enabled as the document allows; carrying it out closes the enclosing frame.
        if (ui) ui->enabled = itsDoc->CanCloseFrame();
        else if (CChildFrame* frame = FrameOf(this)) frame->close();
        return true;
    case ID_VIEW_SESSION_LOG:
        if (ui) {
            ui->enabled = itsLogFrame != nullptr;
            ui->checkable = true;
            // Checked only while the log window exists and is visible.
            ui->checked = itsLogFrame && !itsLogFrame->isHidden();
            return true;
        }
        // Still counts as handled when no log window was made.
        if (!itsLogFrame) return true;
        if (!itsLogFrame->isHidden()) {
            itsLogFrame->HideWindow();
        } else {
            itsLogFrame->show();
            // Showing alone would leave another window active, so the log window is also made the
            // active MDI sub-window.
            itsLogFrame->mdiArea()->setActiveSubWindow(itsLogFrame);
        }
        return true;
    default: return false;
    }
}
