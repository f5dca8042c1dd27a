// Process-wide state of the platform layer: the installed loop and the
// handles of message targets, under one lock so that a post never races
// with the loop's removal or a target's unregistration.
#pragma once
#include <mutex>
#include <unordered_map>

#include "platform/EventLoop.h"
#include "platform/MessageTarget.h"

struct PlatformRegistry {
    std::mutex mutex;
    IEventLoop* loop = nullptr;
    std::unordered_map<WindowHandle, IMessageTarget*> targets;
    WindowHandle last_handle = 0;
};

PlatformRegistry& platform_registry();
