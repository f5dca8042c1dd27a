// The UI thread's event loop on Qt's: tasks are posted events of one QObject
// living on the UI thread, so they run in posting order and die unrun with
// the object; timers are precise QTimers.
#pragma once
#include <QObject>
#include <cstdint>
#include <map>

#include "platform/EventLoop.h"

class QTimer;

class CQtEventLoop : public QObject, public IEventLoop {
public:
    // Installs itself as the process's loop (SetEventLoop); made on the
    // thread that runs the QApplication.
    CQtEventLoop();
    // Uninstalls itself first: no thread can queue once it is gone, and
    // tasks still queued are destroyed without running.
    ~CQtEventLoop() override;
    CQtEventLoop(const CQtEventLoop&) = delete;
    CQtEventLoop& operator=(const CQtEventLoop&) = delete;

    void Queue(std::function<void()> task) override;
    bool IsUiThread() const override;
    uint64_t StartTimer(std::chrono::milliseconds period, std::function<void()> tick) override;
    void StopTimer(uint64_t id) override;

    size_t TimerCount() const { return itsTimers.size(); }

private:
    QObject* itsReceiver;  // owned as a child; receives the task events
    std::map<uint64_t, QTimer*> itsTimers;
    uint64_t itsLastTimerId = 0;
};
