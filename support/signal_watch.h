// Turns SIGINT and SIGTERM into a callback on the event loop thread.
#pragma once

#include "support/event_loop.h"
#include "support/unique_fd.h"

#include <cstdint>
#include <functional>

class SignalWatch : public EventLoop::Handler {
public:
    // Blocks the signals for the process and watches them through a signalfd.
    SignalWatch(EventLoop& loop, std::function<void(int signal)> onSignal);
    ~SignalWatch() override;
    bool valid() const { return fd_.valid(); }

private:
    void OnEvents(uint32_t) override;

    EventLoop& loop_;
    UniqueFd fd_;
    std::function<void(int)> onSignal_;
};

// Raises the soft descriptor limit to the hard one.
void RaiseDescriptorLimit();
// The soft descriptor limit: descriptors are numbered below it.
int64_t DescriptorLimit();
