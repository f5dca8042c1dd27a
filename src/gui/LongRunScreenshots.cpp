#include "gui/LongRunScreenshots.h"

#include <QApplication>
#include <QMdiArea>
#include <QPainter>
#include <QPixmap>
#include <cstdio>
#include <ctime>

#include "gui/ChildFrame.h"
#include "gui/Commands.h"
#include "gui/HubLoadView.h"
#include "gui/HubScreenshots.h"
#include "gui/MainFrame.h"
#include "gui/TolvaneApp.h"
#include "session/HubDoc.h"
#include "session/HubDocText.h"

namespace {

CHubLoadView* ViewOf(CChildFrame* frame) { return frame ? qobject_cast<CHubLoadView*>(frame->widget()) : nullptr; }

bool Step(CHubLoadView* view) {
    CHubDoc* doc = view->Doc();
    view->OnCmdMsg(ID_STEP, nullptr);
    return WaitFor([doc] { return doc->GetDocState() == Idle; });
}

// `w` as a screen scaled by `scale` shows it: `w` is laid out in logical
// pixels and painted at `scale` device pixels each.
bool SaveScaledShot(QWidget* w, QSize screen, double scale, const QString& dir, const char* name) {
    QApplication::processEvents();
    QPixmap picture(screen);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::black);
    w->render(&picture);
    const QString path = dir + "/" + name + ".png";
    if (!picture.save(path)) {
        std::fprintf(stderr, "veltrax: cannot write %s\n", path.toLocal8Bit().constData());
        return false;
    }
    return true;
}

// The demo's own calendar: samples a minute apart, then an outage.
std::time_t theDemoTime = 0;

}  // namespace

bool ShootLongRunWindows(CTolvaneApp& app, const QString& dir) {
    CMainFrame* main = app.MainFrame();
    bool ok = true;

    // A session polled every minute whose hub stopped answering for 14
    // minutes: its samples, read back by the load history chart.
    theDemoTime = std::time(nullptr) - 3600;
    app.clock = [] { return theDemoTime; };
    CHubDoc* doc = app.NewHubDocument("zeta");
    app.clock = {};
    CChildFrame* frame = main->ActiveChild();
    CHubLoadView* view = ViewOf(frame);
    if (!doc || !view || !WaitFor([doc] { return doc->GetDocState() == Idle && doc->GetLoadCount() > 0; }))
        return false;
    for (int i = 0; i < 24; ++i) {
        theDemoTime += i == 12 ? 15 * 60 : 60;
        ok &= Step(view);
    }
    view->OnCmdMsg(ID_LOAD_HISTORY, nullptr);
    if (CChildFrame* chart = view->HistoryFrame()) {
        chart->showMaximized();
        ok &= SaveShot(main, dir, "load_history_gap");
        chart->HideWindow();
    } else {
        ok = false;
    }

    // The same window after polls that failed one after the other (the
    // simulated hub always answers: the failures are told to the window as
    // the document tells them), each box closed at once.
    main->MdiClient()->setActiveSubWindow(frame);
    frame->showMaximized();
    for (int i = 0; i < 5; ++i) {
        theDemoTime += 60;
        view->ShowFailure("ERROR: Unable to communicate with 1.1.1.2. Exceeded max timeouts and retrys.\n" +
                          FailureMessage(2, PollingLoad, doc->GetTitle()));
    }
    main->UpdateCommandUI();
    ok &= SaveShot(main, dir, "hub_window_failures");
    // A poll that answers ends the run.
    theDemoTime += 60;
    ok &= Step(view);

    // An 800 x 600 screen: the main window fills it, the hub window opens
    // inside the client area.
    const QSize usual = main->size();
    frame->showNormal();
    main->resize(800, 600);
    main->MdiClient()->setActiveSubWindow(frame);
    frame->resize(1000, 700);  // as it was before the screen shrank
    main->FitChildren();
    ok &= SaveShot(main, dir, "main_window_800x600");
    frame->showMaximized();
    ok &= SaveShot(main, dir, "hub_window_800x600");

    // Scale 1.5 on that screen: a work area of 533 x 400 logical pixels,
    // which the main window's minimum gives way to.
    frame->showNormal();
    const QSize least = main->minimumSize();
    main->setMinimumSize(least.boundedTo(QSize(533, 400)));
    main->resize(533, 400);
    main->FitChildren();
    ok &= SaveScaledShot(main, QSize(800, 600), 1.5, dir, "hub_window_scale1.5");
    main->setMinimumSize(least);
    main->resize(usual);
    return ok;
}
