// Runs the support event loop inside Qt's, on the same thread: a socket
// notifier on its epoll descriptor, a timer for its next deadline (zero
// while its idle hook asks for more), and Quit ending Qt's loop.
//
// The deadline is armed whenever Qt is about to sleep, in the outer loop or
// in a nested one (a modal dialog, a menu), so timers the loop gains outside
// a turn (a menu command) or inside a turn that opened a dialog are never
// missed, and serving goes on under every dialog.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdint>

class EventLoop;

class LoopDriver : public QObject {
    Q_OBJECT
public:
    explicit LoopDriver(EventLoop& loop, QObject* parent = nullptr);

    // Runs one turn now.
    void Pump();

signals:
    // The loop was told to quit; Qt's loop should end with this status.
    void quitRequested(int exitCode);

private:
    void ArmDeadline();

    EventLoop& loop_;
    QSocketNotifier notifier_;
    // Single shot: once fired it is registered anew by the next start, so
    // it fires again even while the nested loop of its own slot runs.
    QTimer deadline_;
    int64_t deadlineMs_ = -1;  // monotonic; -1 while stopped
    bool quitSignalled_ = false;
};
