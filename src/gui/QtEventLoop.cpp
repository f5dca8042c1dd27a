#include "gui/QtEventLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>

namespace {

// One queued task. Posted events of one receiver with the same priority are
// delivered in posting order, whichever thread posts them.
class CTaskEvent : public QEvent {
public:
    static QEvent::Type TaskType() {
        static const int type = QEvent::registerEventType();
        return static_cast<QEvent::Type>(type);
    }
    explicit CTaskEvent(std::function<void()> task) : QEvent(TaskType()), itsTask(std::move(task)) {}
    void Run() { itsTask(); }

private:
    std::function<void()> itsTask;
};

class CTaskReceiver : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != CTaskEvent::TaskType()) return QObject::event(e);
        static_cast<CTaskEvent*>(e)->Run();
        return true;
    }
};

}  // namespace

CQtEventLoop::CQtEventLoop() : itsReceiver(new CTaskReceiver) {
    itsReceiver->setParent(this);
    SetEventLoop(this);
}

CQtEventLoop::~CQtEventLoop() {
    // Waits for posts in progress; after this nothing reaches Queue.
    if (GetEventLoop() == this) SetEventLoop(nullptr);
    for (auto& [id, timer] : itsTimers) delete timer;
    itsTimers.clear();
    // The receiver dies with its parent; Qt discards its pending events,
    // destroying their tasks unrun.
}

void CQtEventLoop::Queue(std::function<void()> task) {
    QCoreApplication::postEvent(itsReceiver, new CTaskEvent(std::move(task)));
}

bool CQtEventLoop::IsUiThread() const { return QThread::currentThread() == thread(); }

uint64_t CQtEventLoop::StartTimer(std::chrono::milliseconds period, std::function<void()> tick) {
    if (period.count() <= 0) period = std::chrono::milliseconds(1);
    const uint64_t id = ++itsLastTimerId;
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(static_cast<int>(period.count()));
    // A copy per tick: the tick may stop, and so delete, its own timer.
    connect(timer, &QTimer::timeout, this, [tick = std::move(tick)] {
        std::function<void()> run = tick;
        run();
    });
    itsTimers.emplace(id, timer);
    timer->start();
    return id;
}

void CQtEventLoop::StopTimer(uint64_t id) {
    auto it = itsTimers.find(id);
    if (it == itsTimers.end()) return;
    QTimer* timer = it->second;
    itsTimers.erase(it);
    timer->stop();
    // Later: the tick that stops its own timer is still running inside it.
    timer->deleteLater();
}
