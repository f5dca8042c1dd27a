// The hub window's commands: their states from the rules in
// session/HubViewCommands, and what each does.
#include <QFileDialog>
#include <QMdiArea>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "gui/Commands.h"
#include "gui/Histogram.h"
#include "gui/HubLoadView.h"
#include "gui/MainFrame.h"
#include "gui/history/LoadHistoryView.h"
#include "platform/MessageBox.h"
#include "session/HubViewCommands.h"

namespace {

// Pairs a command id with the HubCommand that HubCommandStateFor and OnCmdMsg's switch act on.
struct CommandMap {
    uint32_t id;
    HubCommand command;
};
const CommandMap kCommands[] = {
    {ID_GO, HubCommand::Go},
    {ID_STOP, HubCommand::Stop},
    {ID_STEP, HubCommand::Step},
    {ID_PASSIVE, HubCommand::Passive},
    {ID_ACTIVE, HubCommand::Active},
    {ID_CONFIRM, HubCommand::Confirm},
    {ID_LATEST, HubCommand::Latest},
    {ID_OLDEST, HubCommand::Oldest},
    {ID_NEXT, HubCommand::Next},
    {ID_PREVIOUS, HubCommand::Previous},
    {ID_SKIP_FORWARD, HubCommand::SkipForward},
    {ID_SKIP_BACK, HubCommand::SkipBack},
    {ID_RESET_PEAKS, HubCommand::ResetPeaks},
    {ID_INCREASE_RANGE, HubCommand::IncreaseRange},
    {ID_DECREASE_RANGE, HubCommand::DecreaseRange},
    {ID_INTERRUPT, HubCommand::Interrupt},
    {ID_FILE_SAVE, HubCommand::Save},
    {ID_FILE_SAVE_AS, HubCommand::Export},
    {ID_SHOW_MOVES, HubCommand::ShowMoves},
    {ID_VIEW_SESSION_LOG, HubCommand::SessionLog},
    {ID_ANIMATION, HubCommand::Animation},
    {ID_FILE_PRINT, HubCommand::Print},
    {ID_FILE_PRINT_PREVIEW, HubCommand::PrintPreview},
    {ID_LOAD_HISTORY, HubCommand::LoadHistory},
};

}  // namespace

// ---- commands ----

bool CHubLoadView::OnCmdMsg(uint32_t id, CCmdUI* ui) {
    // A null ui means carry the command out; a non-null ui only asks for its state. Close is
    // decided by the document alone, not by the shared rules.
    if (id == ID_FILE_CLOSE) {
        if (ui) ui->enabled = itsDoc->CanCloseFrame();
        else if (CChildFrame* frame = Frame()) frame->close();
        return true;
    }
    // A linear scan of the table; an id not in it returns false and is left unhandled here.
    const CommandMap* found = nullptr;
    for (const CommandMap& c : kCommands)
        if (c.id == id) found = &c;
    if (!found) return false;
    CHubDoc& d = *itsDoc;
    if (ui) {
        // The facts are gathered afresh on each state query, from the document and from this
        // view's own windows and scale.
        HubCommandFacts f;
        f.oldData = d.IsOldData();
        f.sessionValid = d.IsSessionValid();
        f.loadValid = d.IsLoadValid();
        f.latestSelected = d.IsLatestLoadSelected();
        f.oldestSelected = d.IsOldestLoadSelected();
        f.idle = d.GetDocState() == Idle;
        f.automatic = d.IsPollingAutomatic();
        f.mode = d.GetOperationalMode();
        f.prohibitMoves = d.GetSessionDataRecord().prohibit_moves != 0;
        f.portHistMax = static_cast<int>(itsPortHistMax);
        // The MDI area may delete the log frame first; the QPointer then reads null and the fact
        // is false.
        f.sessionLogVisible = itsLogFrame && !itsLogFrame->isHidden();
        f.animationVisible = m_pAnimationControlDlg && m_pAnimationControlDlg->isVisible();
        const HubCommandState s = HubCommandStateFor(found->command, f);
        ui->enabled = s.enabled;
        ui->checkable = s.checkable;
        ui->checked = s.checked;
        // The rules do not know whether the windows exist: with no log window, or no main frame,
        // SessionLog and LoadHistory stay disabled whatever the rules say.
        if (found->command == HubCommand::SessionLog) ui->enabled = ui->enabled && itsLogFrame;
        if (found->command == HubCommand::LoadHistory) ui->enabled = ui->enabled && itsMainFrame;
        return true;
    }
    // Cases that return at once skip AfterChange; those that break (modes, polling, Step, peaks,
    // range, Interrupt) reach AfterChange at the end.
    switch (found->command) {
    case HubCommand::Go: d.SetPollingMode(Automatic); break;
    case HubCommand::Stop: d.SetPollingMode(Manual); break;
    case HubCommand::Step:
        // The poll is requested after the warning box returns, whatever the answer.
        if (StepNeedsWarning(itsClock(), d.GetLastLoadTime()))
            VxMessageBox(kStepWarningText, kStepWarningCaption, BoxIcon::Exclamation, BoxButtons::Ok);
        d.GetLoadData();
        break;
    case HubCommand::Passive: d.SetOperationalMode(Passive); break;
    case HubCommand::Active: d.SetOperationalMode(Active); break;
    case HubCommand::Confirm: d.SetOperationalMode(Confirm); break;
    // Sample numbers start at 1: Latest selects the count, Oldest selects 1. Next and Previous are
    // done in int64_t, so stepping back from sample 1 gives 0 rather than an unsigned wrap; Select
    // receives that number as it is.
    case HubCommand::Latest: Select(d.GetLoadCount()); return true;
    case HubCommand::Oldest: Select(1); return true;
    case HubCommand::Next: Select(static_cast<int64_t>(d.WhichLoadSelected()) + 1); return true;
    case HubCommand::Previous: Select(static_cast<int64_t>(d.WhichLoadSelected()) - 1); return true;
    // SkipTarget combines selection, sample count and skip distance; true skips forward, false
    // back.
    case HubCommand::SkipForward:
        Select(SkipTarget(d.WhichLoadSelected(), d.GetLoadCount(), d.GetSkipDistance(), true));
        return true;
    case HubCommand::SkipBack:
        Select(SkipTarget(d.WhichLoadSelected(), d.GetLoadCount(), d.GetSkipDistance(), false));
        return true;
    // Only histograms that exist are cleared; entries never built stay null and are skipped.
    case HubCommand::ResetPeaks:
        for (auto& h : itsPortHistograms)
            if (h) h->ResetMax();
        for (auto& h : itsSegmentHistograms)
            if (h) h->ResetMax();
        break;
    case HubCommand::IncreaseRange:
    case HubCommand::DecreaseRange:
        // StepScale changes both maxima in one step. Each histogram's range is then ten times its
        // max, with one division per unit: a max of 10 gives range 100 in 10 divisions.
        StepScale(found->command == HubCommand::IncreaseRange ? +1 : -1, &itsPortHistMax, &itsSegHistMax);
        for (auto& h : itsPortHistograms)
            if (h) {
                h->SetRange(itsPortHistMax * 10);
                h->SetNumDivisions(static_cast<int>(itsPortHistMax));
            }
        for (auto& h : itsSegmentHistograms)
            if (h) {
                h->SetRange(itsSegHistMax * 10);
                h->SetNumDivisions(static_cast<int>(itsSegHistMax));
            }
        break;
    case HubCommand::Interrupt: d.InterruptSNMP(); break;
    // Save does nothing here and skips AfterChange; writing a file goes through Export.
    case HubCommand::Save: return true;
    case HubCommand::Export: ExportSamples(); return true;
    case HubCommand::ShowMoves:
        if (m_pDisplayMovesDlg) {
            // The dialog is only retitled, shown and raised, so one already open just comes to the
            // front.
            m_pDisplayMovesDlg->setWindowTitle(QString::fromStdString("Past Moves - " + DocumentTitle()));
            m_pDisplayMovesDlg->show();
            m_pDisplayMovesDlg->raise();
        }
        return true;
    case HubCommand::SessionLog:
        if (!itsLogFrame) return true;
        // A shown log is hidden through HideWindow; a hidden one is shown and made the active
        // subwindow when it sits in an MDI area.
        if (!itsLogFrame->isHidden()) {
            itsLogFrame->HideWindow();
        } else {
            itsLogFrame->show();
            if (itsLogFrame->mdiArea()) itsLogFrame->mdiArea()->setActiveSubWindow(itsLogFrame);
        }
        return true;
    case HubCommand::Animation: ToggleAnimation(); return true;
    case HubCommand::Print: {
        // A fresh printer for each command; only an accepted print dialog prints.
        QPrinter printer;
        QPrintDialog dlg(&printer, this);
        if (dlg.exec() == QDialog::Accepted) PrintTo(&printer);
        return true;
    }
    case HubCommand::PrintPreview: PrintPreview(); return true;
    case HubCommand::LoadHistory: ShowLoadHistory(); return true;
    }
    AfterChange();
    return true;
}

void CHubLoadView::ExportSamples() {
    QFileDialog dlg(this, "Export");
    // Qt's own dialog adds the default suffix before it asks about
    // overwriting; a desktop's dialog may add it afterwards and never ask.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setDefaultSuffix("csv");
    dlg.setNameFilter("Export Files (*.csv)");
    dlg.selectFile("*.csv");
    // Asking before overwriting is the dialog's own (not switched off).
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    // Only the first selected file is used.
    itsDoc->OnSaveDocument(dlg.selectedFiles().front().toStdString());
    // The export leaves the newest sample selected.
    OnNewLoadSelected();
}

// The preview asks for its pages through paintRequested, so each repaint of the preview draws the
// view again through PrintTo.
void CHubLoadView::PrintPreview() {
    QPrinter printer;
    QPrintPreviewDialog dlg(&printer, this);
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintTo(p); });
    dlg.exec();
}

// Hiding stops any running playback first through OnStopButton.
void CHubLoadView::ToggleAnimation() {
    CAnimationControlDlg* dlg = m_pAnimationControlDlg.data();
    if (!dlg) return;
    if (dlg->isVisible()) {
        dlg->OnStopButton();
        dlg->hide();
    } else {
        dlg->setWindowTitle(QString::fromStdString("Animation Control - " + DocumentTitle()));
        // Opened once with the view: shown again, it keeps the operator's
        // speed, and the slider follows the document.
        dlg->OnSamplesChanged();
        dlg->show();
        dlg->raise();
    }
}

// The chart window is created once, on demand, and reused while it lives; if creating it fails
// nothing is shown.
void CHubLoadView::ShowLoadHistory() {
    if (!itsMainFrame) return;
    if (!itsHistoryFrame) itsHistoryFrame = CLoadHistoryView::CreateWindow(this, itsMainFrame);
    if (!itsHistoryFrame) return;
    itsHistoryFrame->show();
    if (itsHistoryFrame->mdiArea()) itsHistoryFrame->mdiArea()->setActiveSubWindow(itsHistoryFrame);
}
