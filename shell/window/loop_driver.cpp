#include "shell/window/loop_driver.h"

#include "support/event_loop.h"

#include <QAbstractEventDispatcher>

LoopDriver::LoopDriver(EventLoop& loop, QObject* parent)
    : QObject(parent), loop_(loop), notifier_(loop.fd(), QSocketNotifier::Read)
{
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);
    connect(&deadline_, &QTimer::timeout, this, &LoopDriver::Pump);
    connect(&notifier_, &QSocketNotifier::activated, this, &LoopDriver::Pump);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &LoopDriver::ArmDeadline);
    ArmDeadline();
}

void LoopDriver::Pump()
{
    loop_.RunOnce(0);
    if (loop_.quitting() && !quitSignalled_) {
        quitSignalled_ = true;
        deadline_.stop();
        emit quitRequested(loop_.exitCode());
        return;
    }
    ArmDeadline();
}

void LoopDriver::ArmDeadline()
{
    if (quitSignalled_)
        return;
    int waitMs = loop_.NextWaitMs();
    int64_t deadlineMs = waitMs < 0 ? -1 : EventLoop::NowMs() + waitMs;
    // Called before every sleep: re-arm only for an earlier deadline. One
    // that moved later (a connection's timeout cancelled) costs at most a
    // turn with nothing to do, where re-arming would cost one per sleep.
    if (deadline_.isActive() && (deadlineMs < 0 || deadlineMs_ <= deadlineMs))
        return;
    deadlineMs_ = deadlineMs;
    if (waitMs < 0)
        deadline_.stop();
    else
        deadline_.start(waitMs);
}
