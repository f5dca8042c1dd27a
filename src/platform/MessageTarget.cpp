#include "platform/MessageTarget.h"

#include "platform/registry.h"

PlatformRegistry& platform_registry() {
    // Never destroyed: workers may still post while static destructors run.
    static PlatformRegistry* registry = new PlatformRegistry;
    return *registry;
}

WindowHandle RegisterMessageTarget(IMessageTarget* target) {
    PlatformRegistry& reg = platform_registry();
    std::lock_guard lock(reg.mutex);
    WindowHandle wnd = ++reg.last_handle;
    reg.targets.emplace(wnd, target);
    return wnd;
}

void UnregisterMessageTarget(WindowHandle wnd) {
    PlatformRegistry& reg = platform_registry();
    std::lock_guard lock(reg.mutex);
    reg.targets.erase(wnd);
}

bool IsMessageTarget(WindowHandle wnd) {
    PlatformRegistry& reg = platform_registry();
    std::lock_guard lock(reg.mutex);
    return reg.targets.count(wnd) != 0;
}

static IMessageTarget* find_target(WindowHandle wnd) {
    PlatformRegistry& reg = platform_registry();
    std::lock_guard lock(reg.mutex);
    auto it = reg.targets.find(wnd);
    return it == reg.targets.end() ? nullptr : it->second;
}

bool PostMessage(WindowHandle wnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
    PlatformRegistry& reg = platform_registry();
    std::lock_guard lock(reg.mutex);
    if (wnd == 0 || reg.loop == nullptr || reg.targets.count(wnd) == 0) return false;
    Message m{msg, wParam, lParam};
    // The target is looked up again at delivery: it may be destroyed while
    // the message waits, and only the UI thread destroys targets, so the
    // pointer found there stays valid for the call.
    reg.loop->Queue([wnd, m] {
        if (IMessageTarget* target = find_target(wnd)) target->OnMessage(m);
    });
    return true;
}

bool SendMessage(WindowHandle wnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
    IMessageTarget* target = wnd == 0 ? nullptr : find_target(wnd);
    if (target == nullptr) return false;
    target->OnMessage(Message{msg, wParam, lParam});
    return true;
}
