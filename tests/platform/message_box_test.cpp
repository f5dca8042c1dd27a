/*
 * Tests for VxMessageBox. With no answerer installed it returns the affirmative button. A
 * CRecordingMessageBoxes replays scripted answers and records each box shown. A call from a worker
 * thread is handed to the UI loop to answer. A worker whose loop ends before showing the box gets
 * the cautious answer for its buttons.
 */
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/HeadlessLoop.h"
#include "platform/RecordingMessageBoxes.h"

namespace {

// No recording answerer exists here, so each button set gets Ok or Yes.
TEST(MessageBox, DefaultAnswererSaysOkOrYes) {
    const struct {
        BoxButtons buttons;
        BoxAnswer answer;
    } cases[] = {
        {BoxButtons::Ok, BoxAnswer::Ok},
        {BoxButtons::OkCancel, BoxAnswer::Ok},
        {BoxButtons::YesNo, BoxAnswer::Yes},
        {BoxButtons::YesNoCancel, BoxAnswer::Yes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.buttons));
        EXPECT_EQ(VxMessageBox("text", "", BoxIcon::Question, c.buttons), c.answer);
    }
}

TEST(MessageBox, RecordsEachBoxWithTheDefaultCaption) {
    CRecordingMessageBoxes boxes;
    // The script answers the first two boxes in order. The third box finds it used up and gets Ok.
    boxes.Script({BoxAnswer::No, BoxAnswer::Cancel});
    EXPECT_EQ(VxMessageBox("Delete?", "", BoxIcon::Question, BoxButtons::YesNo), BoxAnswer::No);
    EXPECT_EQ(VxMessageBox("Go on?", "Hub", BoxIcon::Exclamation, BoxButtons::OkCancel),
              BoxAnswer::Cancel);
    EXPECT_EQ(VxMessageBox("Done."), BoxAnswer::Ok);  // script used up

    auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "Delete?");
    // An empty caption is recorded as the default caption, and the one-argument call records the
    // default icon None.
    EXPECT_EQ(shown[0].caption, "Veltrax");
    EXPECT_EQ(shown[1].caption, "Hub");
    EXPECT_EQ(shown[1].icon, BoxIcon::Exclamation);
    EXPECT_EQ(shown[1].buttons, BoxButtons::OkCancel);
    EXPECT_EQ(shown[2].icon, BoxIcon::None);
}

// The worker blocks inside VxMessageBox while this thread runs the loop. The box is shown only
// when the loop runs the request, and its scripted No reaches the worker's future.
TEST(MessageBox, AskedFromAWorkerIsAnsweredByTheUiLoop) {
    CHeadlessLoop loop;
    CRecordingMessageBoxes boxes;
    boxes.Script({BoxAnswer::No});
    auto answer = std::async(std::launch::async, [] {
        return VxMessageBox("Stop polling?", "", BoxIcon::Question, BoxButtons::YesNo);
    });
    ASSERT_TRUE(loop.RunUntil([&] { return boxes.Count() == 1; }));
    EXPECT_EQ(answer.get(), BoxAnswer::No);
    EXPECT_TRUE(boxes.Boxes()[0].on_ui_thread);
}

// The loop is destroyed as soon as the worker's request is pending. The worker must still return:
// Cancel when that button exists, otherwise No, or Ok when Ok is the only button. No box is ever
// shown.
TEST(MessageBox, AWorkerWhoseLoopWentAwayGetsTheCautiousAnswer) {
    const struct {
        BoxButtons buttons;
        BoxAnswer answer;
    } cases[] = {
        {BoxButtons::Ok, BoxAnswer::Ok},
        {BoxButtons::OkCancel, BoxAnswer::Cancel},
        {BoxButtons::YesNo, BoxAnswer::No},
        {BoxButtons::YesNoCancel, BoxAnswer::Cancel},
    };
    CRecordingMessageBoxes boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.buttons));
        std::future<BoxAnswer> answer;
        {
            CHeadlessLoop loop;
            answer = std::async(std::launch::async,
                                [&] { return VxMessageBox("?", "", BoxIcon::Question, c.buttons); });
            while (!loop.HasPendingTasks()) std::this_thread::yield();
        }  // the loop ends without running the box
        EXPECT_EQ(answer.get(), c.answer);
    }
    // The recorder saw no box across all four cases.
    EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace
