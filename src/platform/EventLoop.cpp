/*
 * Stores the process's single event loop in the shared platform registry under its mutex, and
 * builds posting, thread checks and periodic timers on top of it.
 */
#include "platform/EventLoop.h"

#include "platform/registry.h"

void SetEventLoop(IEventLoop* loop) {
    std::lock_guard lock(platform_registry().mutex);
    platform_registry().loop = loop;
}

IEventLoop* GetEventLoop() {
    std::lock_guard lock(platform_registry().mutex);
    return platform_registry().loop;
}

bool QueueOnUiThread(std::function<void()> task) {
    // The lock is held through Queue, so SetEventLoop(nullptr) waits for a post in progress before
    // a loop can be destroyed.
    std::lock_guard lock(platform_registry().mutex);
    IEventLoop* loop = platform_registry().loop;
    if (loop == nullptr) return false;
    loop->Queue(std::move(task));
    return true;
}

bool IsUiThread() {
    IEventLoop* loop = GetEventLoop();
    return loop == nullptr || loop->IsUiThread();
}

CPeriodicTimer::~CPeriodicTimer() { Stop(); }

bool CPeriodicTimer::Start(std::chrono::milliseconds period, std::function<void()> tick) {
    // Stopping first means a restart leaves one timer, not two.
    Stop();
    itsLoop = GetEventLoop();
    if (itsLoop == nullptr) return false;
    itsId = itsLoop->StartTimer(period, std::move(tick));
    return true;
}

void CPeriodicTimer::Stop() {
    // The loop that started the timer may have been uninstalled since; only
    // stop it on the loop that still runs.
    if (itsId != 0 && itsLoop != nullptr && GetEventLoop() == itsLoop) itsLoop->StopTimer(itsId);
    itsId = 0;
    itsLoop = nullptr;
}
