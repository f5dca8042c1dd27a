// Windows on the screens operators have: ctest runs these tests on an
// 800 x 600 offscreen screen (screen_800x600.json), plain and with
// QT_SCALE_FACTOR 1.5 and 2 (a work area of 533 x 400 and 400 x 300), and
// with the rest of the suite on the platform's own 800 x 800. At 800 x 600 the main window opened
// smaller than the agent list's minimum and hub windows opened wider than
// the client area (the SNMP icon, the date and the close box cut); at 1.5
// hub windows opened clipped; at 2, Window > Tile pushed the agent list's
// buttons off the screen. Every window now opens inside the work area and
// lays out smaller instead.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>

#include "gui/AgentListView.h"
#include "gui/ChildFrame.h"
#include "gui/Commands.h"
#include "gui/HubLoadView.h"
#include "gui/MainFrame.h"
#include "gui_fixture.h"
#include "session/HubDoc.h"

namespace {

// `inner` lies wholly inside `outer`.
::testing::AssertionResult Inside(const QRect& inner, const QRect& outer, const char* what) {
    if (outer.contains(inner)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " (" << inner.x() << "," << inner.y() << " " << inner.width()
                                         << "x" << inner.height() << ") outside (" << outer.x() << "," << outer.y()
                                         << " " << outer.width() << "x" << outer.height() << ")";
}

}  // namespace

class ScreenFitTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(app->InitInstance({}));
        main = app->MainFrame();
        QApplication::setActiveWindow(main);
        work = main->screen()->availableGeometry();
    }
    // Every shown document window inside the client area, and the agent
    // list's buttons inside its window and the client area.
    void ExpectAllInside(const char* when) {
        SCOPED_TRACE(when);
        QApplication::processEvents();
        EXPECT_TRUE(Inside(main->frameGeometry(), work, "main window"));
        const QRect area = main->MdiClient()->viewport()->rect();
        for (QMdiSubWindow* w : main->MdiClient()->subWindowList()) {
            if (w->isHidden()) continue;
            EXPECT_TRUE(Inside(w->geometry(), area, w->windowTitle().toUtf8().constData()));
        }
        CAgentListView* list = app->AgentListView();
        ASSERT_NE(list, nullptr);
        const QRect listArea = list->rect();
        for (QPushButton* b : list->Buttons()) {
            EXPECT_TRUE(Inside(b->geometry(), listArea, b->text().toUtf8().constData()));
            const QRect inArea(b->mapTo(main->MdiClient()->viewport(), QPoint(0, 0)), b->size());
            EXPECT_TRUE(Inside(inArea, area, b->text().toUtf8().constData()));
            EXPECT_GE(b->height(), 5) << b->text().toStdString();
        }
    }
    CMainFrame* main = nullptr;
    QRect work;
};

TEST_F(ScreenFitTest, EveryWindowOpensInsideTheWorkAreaAndTileKeepsTheAgentListButtons) {
    SCOPED_TRACE(QString("work area %1x%2").arg(work.width()).arg(work.height()).toStdString());
    // The main window takes the work area where that is below its designed
    // size, and no minimum larger than it.
    EXPECT_LE(main->minimumWidth(), work.width());
    EXPECT_LE(main->minimumHeight(), work.height());
    ExpectAllInside("at start");

    AddSimAgent(*app, "alpha", "1.1.1.1");
    AddSimAgent(*app, "zeta", "1.1.1.2");
    CHubDoc* alpha = app->NewHubDocument("alpha");
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(app->NewHubDocument("zeta"), nullptr);
    ASSERT_TRUE(SpinUntil([&] {
        for (CHubDoc* d : app->HubDocuments())
            if (d->GetLoadCount() == 0 || d->GetDocState() != Idle) return false;
        return true;
    }));
    ExpectAllInside("hub windows open");
    // The hub view's icons and boxes are inside the window: the SNMP icon
    // and the sample's date box (a window smaller than the view's least
    // layout shows it scaled down).
    auto* view = qobject_cast<CHubLoadView*>(main->ActiveChild()->widget());
    ASSERT_NE(view, nullptr);
    const double scale = view->DrawScale();
    // On the screen's own pixels the view's 15-pixel text stays at least
    // 11 pixels high.
    EXPECT_GE(scale * view->devicePixelRatio(), 0.75) << scale;
    auto shown = [&](const VxRect& r) {
        return QRectF(r.left * scale, r.top * scale, r.Width() * scale, r.Height() * scale).toAlignedRect();
    };
    EXPECT_TRUE(Inside(shown(view->Metrics().itsSnmpIconRect), view->rect(), "SNMP icon"));
    EXPECT_TRUE(Inside(shown(view->Metrics().itsTimeBox), view->rect(), "date box"));
    // No box runs into the segment band below it.
    EXPECT_LE(view->Metrics().m_timerRect.bottom, view->Metrics().itsSlotRect.top);

    main->Dispatch(ID_VIEW_APPLICATION_LOG);
    ExpectAllInside("master log shown");
    ASSERT_TRUE(main->Dispatch(ID_WINDOW_TILE_HORZ));
    ExpectAllInside("tiled");
    ASSERT_TRUE(main->Dispatch(ID_WINDOW_CASCADE));
    ExpectAllInside("cascaded");
}
