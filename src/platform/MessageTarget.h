// Window messages. A message target lives on the UI thread and receives the
// messages posted to its handle, in posting order. Handles are never reused,
// so a post to a target that has gone fails cleanly from any thread instead
// of reaching whatever object took its place.
#pragma once
#include "platform/Message.h"

class IMessageTarget {
public:
    virtual ~IMessageTarget() = default;
    // Called on the UI thread.
    virtual void OnMessage(const Message& msg) = 0;
};

// UI thread: gives `target` (not owned) a new handle.
WindowHandle RegisterMessageTarget(IMessageTarget* target);
// UI thread: the handle stops existing; messages already queued for it are
// dropped at delivery. Unknown handles are ignored.
void UnregisterMessageTarget(WindowHandle wnd);
// True while `wnd` names a registered target.
bool IsMessageTarget(WindowHandle wnd);

// Any thread: queues the message for delivery on the UI thread. False, and
// nothing queued, when `wnd` is 0 or gone or no event loop is installed.
bool PostMessage(WindowHandle wnd, uint32_t msg, uint64_t wParam, int64_t lParam);
// UI thread: delivers at once; false when `wnd` is 0 or gone.
bool SendMessage(WindowHandle wnd, uint32_t msg, uint64_t wParam, int64_t lParam);

// A target with a handle for its whole life: registered when constructed,
// unregistered when destroyed (both on the UI thread).
class CMessageTarget : public IMessageTarget {
public:
    CMessageTarget() : itsHandle(RegisterMessageTarget(this)) {}
    ~CMessageTarget() override { Destroy(); }
    CMessageTarget(const CMessageTarget&) = delete;
    CMessageTarget& operator=(const CMessageTarget&) = delete;

    WindowHandle Handle() const { return itsHandle; }
    // Ends the handle early, as a window destroyed before its object.
    void Destroy() {
        UnregisterMessageTarget(itsHandle);
        itsHandle = 0;
    }

private:
    WindowHandle itsHandle;
};
