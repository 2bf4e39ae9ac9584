// The support event loop driven from Qt's: timers, posted callbacks, socket
// events and idle work all keep running while a nested Qt loop (a modal
// dialog or a menu) is open, whether it was opened from a Qt slot, from a
// loop timer or from a socket handler.
#include "shell/window/loop_driver.h"

#include "support/event_loop.h"
#include "support/unique_fd.h"
#include "tests/qt_test_classes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <sys/socket.h>
#include <unistd.h>

#include <functional>

namespace {

// Calls back once per readable notice and drains the socket.
class Reader : public EventLoop::Handler {
public:
    explicit Reader(std::function<void()> onRead) : onRead_(std::move(onRead)) {}
    void OnEvents(uint32_t) override
    {
        char buffer[64];
        while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
        onRead_();
    }
    int fd = -1;

private:
    std::function<void()> onRead_;
};

// Runs a nested Qt loop until `done` or a deadline; true when `done` held.
bool RunNestedUntil(const std::function<bool()>& done, int timeoutMs = 3000)
{
    QEventLoop nested;
    QTimer poll;
    poll.start(5);
    QObject::connect(&poll, &QTimer::timeout, &nested, [&] {
        if (done())
            nested.quit();
    });
    QTimer::singleShot(timeoutMs, &nested, &QEventLoop::quit);
    nested.exec();
    return done();
}

struct ServingCheck {
    EventLoop& loop;
    int sockets[2] = {-1, -1};
    Reader reader{[this] { ++reads; }};
    int reads = 0;
    int timerTicks = 0;
    int posted = 0;
    int idleRuns = 0;

    explicit ServingCheck(EventLoop& eventLoop) : loop(eventLoop)
    {
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sockets);
        reader.fd = sockets[0];
        loop.Watch(sockets[0], &reader, 0x001 /* EPOLLIN */);
    }
    ~ServingCheck()
    {
        loop.Unwatch(sockets[0]);
        ::close(sockets[0]);
        ::close(sockets[1]);
    }
    // Starts traffic of every kind and waits in a nested loop until each has
    // been served at least twice.
    bool ServedUnderNestedLoop()
    {
        loop.AddTimer(
            10, [this] { ++timerTicks; }, EventLoop::Repeat::Periodic);
        loop.SetIdleHook([this] { return ++idleRuns < 5; });
        QTimer writer;
        QObject::connect(&writer, &QTimer::timeout, [this] {
            [[maybe_unused]] ssize_t n = ::write(sockets[1], "x", 1);
            loop.Post([this] { ++posted; });
        });
        writer.start(20);
        return RunNestedUntil([this] { return reads >= 2 && timerTicks >= 2 && posted >= 2 && idleRuns >= 5; });
    }
};

}  // namespace

class LoopDriverTest : public QObject {
    Q_OBJECT
private slots:
    void timersFireWhenDue()
    {
        EventLoop loop;
        LoopDriver driver(loop);
        QElapsedTimer clock;
        clock.start();
        qint64 firedAt = -1;
        loop.AddTimer(80, [&] { firedAt = clock.elapsed(); });
        driver.Pump();  // a timer added outside a turn is picked up by the next turn
        QTRY_VERIFY_WITH_TIMEOUT(firedAt >= 0, 2000);
        QVERIFY(firedAt >= 70);
    }

    void servesUnderNestedLoopOpenedFromQt()
    {
        EventLoop loop;
        LoopDriver driver(loop);
        ServingCheck check(loop);
        driver.Pump();
        QVERIFY(check.ServedUnderNestedLoop());
    }

    void servesUnderNestedLoopOpenedFromLoopTimer()
    {
        EventLoop loop;
        LoopDriver driver(loop);
        ServingCheck check(loop);
        bool served = false;
        loop.AddTimer(1, [&] { served = check.ServedUnderNestedLoop(); });
        driver.Pump();
        QTRY_VERIFY_WITH_TIMEOUT(served, 5000);
    }

    // Nothing but a timer to wake the loop: the nested loop must still see it.
    void timersFireUnderNestedLoopOpenedFromLoopTimer()
    {
        EventLoop loop;
        LoopDriver driver(loop);
        int ticks = 0;
        bool ticked = false;
        loop.AddTimer(1, [&] {
            loop.AddTimer(
                10, [&] { ++ticks; }, EventLoop::Repeat::Periodic);
            ticked = RunNestedUntil([&] { return ticks >= 3; });
        });
        driver.Pump();
        QTRY_VERIFY_WITH_TIMEOUT(ticked, 5000);
    }

    void servesUnderNestedLoopOpenedFromSocketHandler()
    {
        EventLoop loop;
        LoopDriver driver(loop);
        ServingCheck check(loop);
        int trigger[2];
        QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, trigger) == 0);
        bool served = false;
        bool opened = false;
        Reader opener([&] {
            if (opened)
                return;
            opened = true;
            served = check.ServedUnderNestedLoop();
        });
        opener.fd = trigger[0];
        loop.Watch(trigger[0], &opener, 0x001);
        QVERIFY(::write(trigger[1], "!", 1) == 1);
        QTRY_VERIFY_WITH_TIMEOUT(served, 5000);
        loop.Unwatch(trigger[0]);
        ::close(trigger[0]);
        ::close(trigger[1]);
    }

    void quitEndsWithTheStatus()
    {
        EventLoop loop;
        LoopDriver driver(loop);
        int status = -1;
        connect(&driver, &LoopDriver::quitRequested, [&](int code) { status = code; });
        loop.AddTimer(5, [&] { loop.Quit(3); });
        driver.Pump();
        QTRY_COMPARE_WITH_TIMEOUT(status, 3, 2000);
    }
};

KX_QTEST_GUILESS_CLASS(LoopDriverTest);
#include "loop_driver_test.moc"
