#include "platform/MessageBox.h"

#include <atomic>
#include <future>
#include <memory>

#include "platform/EventLoop.h"

namespace {

class CDefaultBoxes : public IMessageBoxes {
public:
    BoxAnswer Show(const std::string&, const std::string&, BoxIcon, BoxButtons buttons) override {
        return buttons == BoxButtons::YesNo || buttons == BoxButtons::YesNoCancel ? BoxAnswer::Yes
                                                                                   : BoxAnswer::Ok;
    }
};

CDefaultBoxes theDefaultBoxes;
std::atomic<IMessageBoxes*> theBoxes{nullptr};

BoxAnswer show_here(const std::string& text, const std::string& caption, BoxIcon icon,
                    BoxButtons buttons) {
    IMessageBoxes* boxes = theBoxes.load(std::memory_order_acquire);
    if (boxes == nullptr) boxes = &theDefaultBoxes;
    return boxes->Show(text, caption, icon, buttons);
}

}  // namespace

BoxAnswer CautiousAnswer(BoxButtons buttons) {
    switch (buttons) {
    case BoxButtons::Ok: return BoxAnswer::Ok;
    case BoxButtons::YesNo: return BoxAnswer::No;
    case BoxButtons::OkCancel:
    case BoxButtons::YesNoCancel: break;
    }
    return BoxAnswer::Cancel;
}

void SetMessageBoxes(IMessageBoxes* boxes) { theBoxes.store(boxes, std::memory_order_release); }

BoxAnswer VxMessageBox(const std::string& text, const std::string& caption, BoxIcon icon,
                       BoxButtons buttons) {
    const std::string shown_caption = caption.empty() ? std::string("Veltrax") : caption;
    if (IsUiThread()) return show_here(text, shown_caption, icon, buttons);

    // A worker: the box belongs to the UI thread; wait there for the answer.
    auto answer = std::make_shared<std::promise<BoxAnswer>>();
    std::future<BoxAnswer> result = answer->get_future();
    // Only the queued task holds the promise: a task destroyed unrun breaks
    // it and wakes the worker.
    bool queued = QueueOnUiThread([answer = std::move(answer), text, shown_caption, icon, buttons] {
        answer->set_value(show_here(text, shown_caption, icon, buttons));
    });
    if (!queued) return show_here(text, shown_caption, icon, buttons);
    try {
        return result.get();
    } catch (const std::future_error&) {
        // The loop went away while the worker waited: nobody could answer.
        return CautiousAnswer(buttons);
    }
}
