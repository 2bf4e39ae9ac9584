/*
 * Blocks SIGINT and SIGTERM and reads them through a non-blocking signalfd that the event loop
 * watches, passing each signal's number to the callback on the loop's thread; SIGPIPE is ignored.
 * The two free functions raise and report the soft limit on open descriptors.
 */
#include "support/signal_watch.h"

#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/signalfd.h>

SignalWatch::SignalWatch(EventLoop& loop, std::function<void(int)> onSignal)
    : loop_(loop), onSignal_(std::move(onSignal))
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &signals, nullptr);
    // The signals were blocked just before, so they wait for this descriptor instead of taking
    // their default action; if signalfd fails, fd_ stays empty, nothing is watched and valid() is
    // false.
    fd_.reset(::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC));
    if (fd_)
        loop_.Watch(fd_.get(), this, EPOLLIN);
    // A peer that closes early must not kill the server with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
}

SignalWatch::~SignalWatch()
{
    if (fd_)
        loop_.Unwatch(fd_.get());
}

void SignalWatch::OnEvents(uint32_t)
{
    signalfd_siginfo info;
    // One wakeup drains every queued signal; the loop stops at the first read that does not return
    // a whole record, such as EAGAIN on the empty non-blocking descriptor.
    while (::read(fd_.get(), &info, sizeof info) == sizeof info)
        onSignal_(static_cast<int>(info.ssi_signo));
}

void RaiseDescriptorLimit()
{
    rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int64_t DescriptorLimit()
{
    rlimit limit;
    // A failed query, an unlimited soft limit or one past int64_t all read as INT64_MAX.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > static_cast<rlim_t>(INT64_MAX))
        return INT64_MAX;
    return static_cast<int64_t>(limit.rlim_cur);
}
