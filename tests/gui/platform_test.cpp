// The Qt event loop and message boxes behind the platform interfaces.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "gui/AgentPropertySheet.h"
#include "gui/LogView.h"
#include "gui/QtEventLoop.h"
#include "gui/QtMessageBoxes.h"
#include "gui_fixture.h"
#include "platform/MessageTarget.h"
#include "session/AgentListDoc.h"

// Four threads each post 500 tasks. Only the order within one thread is checked, because tasks
// from different threads may interleave in any way. Each task also checks that it runs on the UI
// thread.
TEST(QtEventLoop, TasksRunInPostingOrderFromEveryThread) {
    CQtEventLoop loop;
    constexpr int kThreads = 4, kPosts = 500;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < kPosts; ++i)
                EXPECT_TRUE(QueueOnUiThread([t, i, &seen] {
                    EXPECT_TRUE(IsUiThread());
                    // Only the UI thread pushes into seen, so the per-thread vectors need no lock
                    // even though four threads post.
                    seen[t].push_back(i);
                }));
        });
    for (auto& th : threads) th.join();
    // Joining the posters only means the tasks are queued. SpinUntil runs the loop until every
    // vector holds all 500 entries, and fails if that never happens.
    ASSERT_TRUE(SpinUntil([&] {
        for (auto& s : seen)
            if (s.size() < kPosts) return false;
        return true;
    }));
    // Each thread's values must come back as 0 to 499 in posting order; for example, seen[2][7]
    // must be 7.
    for (auto& s : seen)
        for (int i = 0; i < kPosts; ++i) ASSERT_EQ(s[i], i);
}

// The handle is kept after its target is destroyed. The first post goes into the queue while the
// target is alive; after the reset, both new posts and the message already queued must go nowhere.
TEST(QtEventLoop, PostToDestroyedTargetFailsAndQueuedMessagesAreDropped) {
    CQtEventLoop loop;
    struct Target : CMessageTarget {
        int got = 0;
        void OnMessage(const Message&) override { ++got; }
    };
    auto target = std::make_unique<Target>();
    const WindowHandle wnd = target->Handle();
    EXPECT_TRUE(PostMessage(wnd, WM_USER, 0, 0));  // queued, not yet delivered
    target.reset();
    bool posted = true;
    // The post after the reset is made from a thread other than the UI thread, and it must return
    // false there too.
    std::thread([&] { posted = PostMessage(wnd, WM_USER, 0, 0); }).join();
    EXPECT_FALSE(posted);
    // Processing events reaches the message queued before the reset. With its target destroyed, it
    // must be dropped rather than handed to the freed object.
    QApplication::processEvents();  // the queued one finds no target
}

TEST(QtEventLoop, TimerTicksUntilItStopsItselfAndTasksDieWithTheLoop) {
    int ticks = 0;
    std::atomic<int> ran{0};
    {
        CQtEventLoop loop;
        uint64_t id = 0;
        // id is captured by reference. StartTimer returns before any tick, because ticks run only
        // when the loop spins, so the callback always sees the real id.
        id = loop.StartTimer(std::chrono::milliseconds(5), [&] {
            if (++ticks == 3) loop.StopTimer(id);
        });
        EXPECT_NE(id, 0u);
        ASSERT_TRUE(SpinUntil([&] { return ticks == 3; }));
        // This spins about 50 ms more with a predicate that never holds. At a 5 ms period, a timer
        // that kept running would add roughly ten ticks.
        SpinUntil([] { return false; }, 50);
        EXPECT_EQ(ticks, 3);
        // This task is queued just before the loop is destroyed at the closing brace, so it never
        // gets a chance to run.
        QueueOnUiThread([&] { ++ran; });
    }
    // After the loop is gone, processing events must not run the queued task, and no event loop
    // stays registered.
    QApplication::processEvents();
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(GetEventLoop(), nullptr);
}

// Each case pairs a platform icon and button set with the Qt ones and clicks one button; the
// returned answer must match. The empty caption passed below must produce the default window
// title, and the text with tags must come back exactly as given.
TEST(QtMessageBoxes, BoxesShowTheirKindAndReturnTheButtonPressed) {
    CQtEventLoop loop;
    CQtMessageBoxes qtBoxes;
    struct Case {
        BoxIcon icon;
        BoxButtons buttons;
        QMessageBox::Icon qtIcon;
        QMessageBox::StandardButtons qtButtons;
        QMessageBox::StandardButton press;
        BoxAnswer answer;
    } cases[] = {
        {BoxIcon::Stop, BoxButtons::Ok, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, BoxAnswer::Ok},
        {BoxIcon::Exclamation, BoxButtons::YesNoCancel, QMessageBox::Warning,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel, BoxAnswer::Cancel},
        {BoxIcon::Information, BoxButtons::OkCancel, QMessageBox::Information,
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, BoxAnswer::Ok},
        {BoxIcon::Question, BoxButtons::YesNo, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::No, BoxAnswer::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.icon));
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            EXPECT_EQ(box->text(), "Text <b>not markup</b>");
            EXPECT_EQ(box->windowTitle(), "Veltrax");
            EXPECT_EQ(box->icon(), c.qtIcon);
            EXPECT_EQ(box->standardButtons(), c.qtButtons);
            box->button(c.press)->click();
        });
        EXPECT_EQ(VxMessageBox("Text <b>not markup</b>", "", c.icon, c.buttons), c.answer);
    }
}

// The worker asks the question and blocks. The box must appear on the UI thread, and done being
// false inside the handler shows that the worker is still waiting.
TEST(QtMessageBoxes, BoxAskedFromWorkerShowsOnUiThreadWhileWorkerWaits) {
    CQtEventLoop loop;
    CQtMessageBoxes qtBoxes;
    std::atomic<bool> done{false};
    BoxAnswer answer = BoxAnswer::Ok;
    std::thread worker([&] {
        answer = VxMessageBox("Carry on?", "Worker", BoxIcon::Question, BoxButtons::YesNo);
        done = true;
    });
    bool shownOnUi = false;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        shownOnUi = QThread::currentThread() == qApp->thread();
        EXPECT_EQ(box->windowTitle(), "Worker");
        EXPECT_FALSE(done.load());
        box->button(QMessageBox::Yes)->click();
    });
    // The box can only appear while the UI thread processes events, so this SpinUntil is what
    // shows it and runs the handler.
    ASSERT_TRUE(SpinUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(shownOnUi);
    EXPECT_EQ(answer, BoxAnswer::Yes);
}

// A refusal box belongs to the modal dialog it speaks for, so that a window
// manager keeps that dialog above the main window while the box is up;
// without a modal dialog it belongs to the main window.
TEST(QtMessageBoxes, BoxBelongsToTheModalDialogItSpeaksFor) {
    CQtEventLoop loop;
    CQtMessageBoxes qtBoxes;
    QWidget mainWindow;
    // The main window is the owner used when no modal dialog is up, which is the last case below.
    qtBoxes.SetOwner(&mainWindow);
    mainWindow.show();
    std::unique_ptr<Agent_Config> agent = CAgentListDoc().NewConfig("alpha", "1.1.1.1", "vemtak", 5000, 3);
    CAgentPropertySheet sheet(*agent, nullptr, &mainWindow);
    CLogLevelDlg level(7, &mainWindow);
    struct Case {
        const char* name;
        QDialog* dialog;
        std::function<void()> refuse;  // run inside the dialog's own loop
    } cases[] = {
        {"property sheet", &sheet,
         [&] {
             // Settings tab: a poll interval of 0 is below its minimum of 1, so accepting is
             // refused with a box.
             sheet.itsTabs->setCurrentIndex(1);
             sheet.itsMetricsPage->Field(SettingsField::PollFreq)->findChild<QLineEdit*>()->setText("0");
             sheet.accept();
         }},
        {"logging level", &level,
         [&] {
             // A level of 21 is out of range, so accepting the level dialog is refused with a box.
             level.Edit()->setText("21");
             level.accept();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* owner = nullptr;
        // A zero-delay single shot runs only after exec has started the dialog's own modal loop,
        // so the refusal box is raised while that dialog is modal. The box handler is registered
        // before refuse so that it catches that box.
        QTimer::singleShot(0, [&] {
            WhenModal<QMessageBox>([&](QMessageBox* box) {
                owner = box->parentWidget();
                box->accept();
            });
            c.refuse();
            // Rejecting ends exec, so the loop moves on to the next case.
            c.dialog->reject();
        });
        c.dialog->exec();
        EXPECT_EQ(owner, c.dialog);
    }
    // Both dialogs are closed by now, so the box must fall back to the main window set as owner.
    QWidget* owner = nullptr;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        owner = box->parentWidget();
        box->accept();
    });
    VxMessageBox("No dialog is up");
    EXPECT_EQ(owner, &mainWindow);
}
