// The built-in test camera: colour bars that move, a box that travels, and
// the time of day, so that every second's picture differs from the last.
// Tests, the benchmark and users without a camera select it like a device.
#pragma once

#include "webcam/capture_driver.h"

#include <ctime>
#include <functional>
#include <string_view>

inline constexpr std::string_view kVirtualCameraDescription = "Virtual test camera";

class VirtualDriver : public CaptureDriver {
public:
    using Clock = std::function<time_t()>;
    static constexpr FrameSize kSize{640, 480};

    explicit VirtualDriver(Clock clock = {});

    FrameSize Size() const override { return kSize; }
    DriverCaps Caps() const override { return {}; }
    std::vector<FrameFormat> Formats() const override { return {Format()}; }
    FrameFormat Format() const override { return {0, kSize}; }
    bool SetFormat(const FrameFormat& format) override { return format == Format(); }
    GrabStatus Grab(DibImage& frame, int timeoutMs) override;

private:
    Clock clock_;
    unsigned frameNumber_ = 0;
};

// The pattern for frame `number` at `when` (local time shown).
void DrawTestPattern(DibImage& frame, unsigned number, time_t when);
