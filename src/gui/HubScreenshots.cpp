/*
 * Drives a hub window through its modes and companion windows and saves a PNG of each state into a
 * directory. ShootHubWindows opens a new hub document and waits for its session. It then issues
 * commands through the view's OnCmdMsg, as the menus would, and uses Step and WaitFor to pump the
 * event loop until the document reaches the state a shot needs. SaveShot and SaveShotWithBox grab
 * widgets after handling pending events. A failed write is reported on stderr; every failure only
 * clears the one boolean result, and shooting goes on.
 */
#include "gui/HubScreenshots.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <cstdio>
#include <functional>

#include "gui/AnimationControlDlg.h"
#include "gui/ChildFrame.h"
#include "gui/Commands.h"
#include "gui/ConfirmMovesDlg.h"
#include "gui/DisplayMovesDlg.h"
#include "gui/HubLoadView.h"
#include "gui/LogView.h"
#include "gui/MainFrame.h"
#include "gui/TolvaneApp.h"
#include "session/HubDoc.h"

namespace {

// True when any port of the viewed sample has a nonzero new segment; false when no sample is in
// view. Slots run from 1 to MAX_SLOTS, ports from 1 to the slot's port count.
bool HasNewSegment(const CHubDoc& doc) {
    if (!doc.GetViewLoad()) return false;
    for (int slot = 1; slot <= MAX_SLOTS; ++slot)
        for (int port = 1; port <= doc.GetSlotNumPorts(slot); ++port)
            if (doc.GetPortNewSegment(slot, port) != 0) return true;
    return false;
}

// A null frame, or a frame whose widget is not a hub view, gives null.
CHubLoadView* ViewOf(CChildFrame* frame) { return frame ? qobject_cast<CHubLoadView*>(frame->widget()) : nullptr; }

// One poll, as Step does, answered to the end.
bool Step(CHubLoadView* view) {
    // Done at Idle, or at Confirming, where a Confirm-mode poll stops to wait for the operator;
    // false when WaitFor's 30 seconds run out first.
    CHubDoc* doc = view->Doc();
    view->OnCmdMsg(ID_STEP, nullptr);
    return WaitFor([doc] { return doc->GetDocState() == Idle || doc->GetDocState() == Confirming; });
}

}  // namespace

// Pending events are handled first so layout and painting reach the widget before the grab; the
// file is dir/name.png.
bool SaveShot(QWidget* w, const QString& dir, const char* name) {
    QApplication::processEvents();
    const QString path = dir + "/" + name + ".png";
    if (!w->grab().save(path)) {
        std::fprintf(stderr, "veltrax: cannot write %s\n", path.toLocal8Bit().constData());
        return false;
    }
    return true;
}

bool SaveShotWithBox(QWidget* w, QWidget* over, const QString& dir, const char* name, const QWidget* keepClear) {
    QApplication::processEvents();
    // The box is grabbed on its own and painted into w's image with a one-pixel black frame. It is
    // centred, or, with keepClear, still centred across but placed 12 pixels below keepClear's
    // bottom edge in w's coordinates: a bottom at y 80 puts the box at y 92.
    QImage image = w->grab().toImage();
    if (over) {
        const QPixmap box = over->grab();
        QPainter p(&image);
        QPoint at((image.width() - box.width()) / 2, (image.height() - box.height()) / 2);
        if (keepClear) at.setY(keepClear->mapTo(w, QPoint(0, keepClear->height())).y() + 12);
        p.drawPixmap(at, box);
        p.setPen(Qt::black);
        p.drawRect(QRect(at, box.size()).adjusted(-1, -1, 0, 0));
    }
    const QString path = dir + "/" + name + ".png";
    if (!image.save(path)) {
        std::fprintf(stderr, "veltrax: cannot write %s\n", path.toLocal8Bit().constData());
        return false;
    }
    return true;
}

// The condition is checked between rounds of event handling of up to 20 ms each; false once more
// than 30000 ms have passed. After success, events are handled once more so the final state is
// painted.
bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 30000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QApplication::processEvents();
    return true;
}

bool ShootHubWindows(CTolvaneApp& app, const QString& dir) {
    CMainFrame* main = app.MainFrame();
    CHubDoc* doc = app.NewHubDocument("alpha");
    // The view is taken from the active child, where the new document's window is looked for.
    CHubLoadView* view = ViewOf(main->ActiveChild());
    if (!doc || !view) return false;
    CChildFrame* frame = main->ActiveChild();
    frame->showMaximized();
    // Shots begin only once the document is Idle with a valid session.
    if (!WaitFor([doc] { return doc->GetDocState() == Idle && doc->IsSessionValid(); })) return false;

    bool ok = true;
    // The session log from its first entry on, the retrieval's trace open.
    view->OnCmdMsg(ID_VIEW_SESSION_LOG, nullptr);
    if (CChildFrame* log = view->LogFrame()) {
        log->showMaximized();
        // Only the top-level entry whose text ends with the retrieval phrase is expanded; Flush
        // runs before the items are searched.
        if (auto* tree = qobject_cast<CLogView*>(log->widget())) {
            tree->Flush();
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                if (tree->topLevelItem(i)->text(0).endsWith("Retrieving session data and initial counters"))
                    tree->expandItem(tree->topLevelItem(i));
        }
        ok &= SaveShot(main, dir, "session_log_first_entries");
        log->HideWindow();
        // Hiding the log leaves the hub window to be made active and maximised again for the shots
        // that follow.
        main->MdiClient()->setActiveSubWindow(frame);
        frame->showMaximized();
    }
    // Passive: recommendations are shown, not carried out.
    for (int i = 0; i < 8 && !HasNewSegment(*doc); ++i) ok &= Step(view);
    ok &= SaveShot(main, dir, "hub_window_passive_recommended_moves");

    // Active: the recommended ports are moved and the marks show where
    // they came from.
    view->OnCmdMsg(ID_ACTIVE, nullptr);
    // Up to eight polls, stopping once the document has recorded a move.
    for (int i = 0; i < 8 && doc->GetMoves().empty(); ++i) ok &= Step(view);
    ok &= SaveShot(main, dir, "hub_window_active_moves_performed");

    // Confirm: the operator is asked.
    view->OnCmdMsg(ID_CONFIRM, nullptr);
    // Polls until a confirmation dialog is open. Cancelling it and waiting for Idle leaves no
    // question pending before Passive returns.
    for (int i = 0; i < 8 && !view->ConfirmDialog(); ++i) ok &= Step(view);
    if (CConfirmMovesDlg* confirm = view->ConfirmDialog()) {
        ok &= SaveShot(confirm, dir, "dialog_confirm_moves");
        confirm->m_cancelButton->click();
        WaitFor([doc] { return doc->GetDocState() == Idle; });
    }
    view->OnCmdMsg(ID_PASSIVE, nullptr);

    view->OnCmdMsg(ID_SHOW_MOVES, nullptr);
    if (CDisplayMovesDlg* moves = view->MovesDialog()) {
        ok &= SaveShot(moves, dir, "dialog_past_moves");
        moves->hide();
    }

    // A maximised window on a 1920 x 1080 screen: the bar graphs and the
    // segment band fill it.
    const QSize usual = main->size();
    // The main window is resized for this one shot and then given back its previous size.
    main->resize(1920, 1080);
    ok &= SaveShot(main, dir, "hub_window_maximised_1920x1080");
    main->resize(usual);

    view->OnCmdMsg(ID_OLDEST, nullptr);
    ok &= SaveShot(main, dir, "hub_window_older_sample");
    // The selection goes back to the newest sample after the older-sample shot.
    view->OnCmdMsg(ID_LATEST, nullptr);

    view->OnCmdMsg(ID_ANIMATION, nullptr);
    if (CAnimationControlDlg* animation = view->AnimationDialog()) {
        ok &= SaveShot(animation, dir, "dialog_animation_control");
        // A second Animation command toggles the dialog hidden again.
        view->OnCmdMsg(ID_ANIMATION, nullptr);
    }

    view->OnCmdMsg(ID_LOAD_HISTORY, nullptr);
    if (CChildFrame* chart = view->HistoryFrame()) {
        chart->showMaximized();
        ok &= SaveShot(main, dir, "load_history_chart");
        chart->HideWindow();
    }

    {
        // The preview is shown modelessly just for the grab and is destroyed at the block's end;
        // its pages come from PrintTo.
        QPrinter printer(QPrinter::HighResolution);
        QPrintPreviewDialog preview(&printer, main);
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, view,
                         [view](QPrinter* p) { view->PrintTo(p); });
        preview.resize(900, 700);
        preview.show();
        ok &= SaveShot(&preview, dir, "print_preview");
    }

    // The data file just written, played back.
    const std::string path = doc->GetDataFilePath();
    // The data file is reopened as a document of its own; a failure to open clears the result, but
    // the shots already saved remain.
    if (app.OpenDocumentFile(path)) {
        if (CChildFrame* played = main->ActiveChild()) played->showMaximized();
        ok &= SaveShot(main, dir, "hub_window_played_back");
    } else {
        ok = false;
    }
    return ok;
}
