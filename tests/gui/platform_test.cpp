// The Qt event loop and message boxes behind the platform interfaces.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "gui/QtEventLoop.h"
#include "gui/QtMessageBoxes.h"
#include "gui_fixture.h"
#include "platform/MessageTarget.h"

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
                    seen[t].push_back(i);
                }));
        });
    for (auto& th : threads) th.join();
    ASSERT_TRUE(SpinUntil([&] {
        for (auto& s : seen)
            if (s.size() < kPosts) return false;
        return true;
    }));
    for (auto& s : seen)
        for (int i = 0; i < kPosts; ++i) ASSERT_EQ(s[i], i);
}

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
    std::thread([&] { posted = PostMessage(wnd, WM_USER, 0, 0); }).join();
    EXPECT_FALSE(posted);
    QApplication::processEvents();  // the queued one finds no target
}

TEST(QtEventLoop, TimerTicksUntilItStopsItselfAndTasksDieWithTheLoop) {
    int ticks = 0;
    std::atomic<int> ran{0};
    {
        CQtEventLoop loop;
        uint64_t id = 0;
        id = loop.StartTimer(std::chrono::milliseconds(5), [&] {
            if (++ticks == 3) loop.StopTimer(id);
        });
        EXPECT_NE(id, 0u);
        ASSERT_TRUE(SpinUntil([&] { return ticks == 3; }));
        SpinUntil([] { return false; }, 50);
        EXPECT_EQ(ticks, 3);
        QueueOnUiThread([&] { ++ran; });
    }
    QApplication::processEvents();
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(GetEventLoop(), nullptr);
}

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
    ASSERT_TRUE(SpinUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(shownOnUi);
    EXPECT_EQ(answer, BoxAnswer::Yes);
}
