// The built-in test camera: colour bars that move, a box that travels, and
// the time of day, so that every second's picture differs from the last.
// Tests, the benchmark and users without a camera select it like a device.
#pragma once

#include "webcam/capture_driver.h"

#include <atomic>
#include <ctime>
#include <functional>
#include <string_view>

inline constexpr std::string_view kVirtualCameraDescription = "Virtual test camera";

// How the pattern is drawn: its settings, as a camera's controls would
// change a real picture (128 leaves brightness and contrast as they are).
struct PatternLook {
    int brightness = 128;  // 0 to 255
    int contrast = 128;    // 0 to 255
    bool moving = true;    // the bars and the box travel; the clock runs either way
};

// The virtual camera's settings, as its dialogs show them.
enum VirtualControl : uint32_t { kBrightnessControl = 1, kContrastControl, kMovingControl };

class VirtualDriver : public CaptureDriver {
public:
    using Clock = std::function<time_t()>;
    // The size it starts with; the format dialog offers two smaller ones.
    static constexpr FrameSize kSize{640, 480};

    explicit VirtualDriver(Clock clock = {});

    FrameSize Size() const override { return size_; }
    // Every dialog: the pattern's motion, its sizes, brightness and contrast.
    DriverCaps Caps() const override { return {true, true, true}; }
    std::vector<FrameFormat> Formats() const override;
    FrameFormat Format() const override { return {0, size_}; }
    bool SetFormat(const FrameFormat& format) override;
    GrabStatus Grab(DibImage& frame, int timeoutMs) override;
    std::vector<DriverControl> Controls(ControlGroup group) const override;
    bool SetControl(uint32_t id, int32_t value) override;

private:
    Clock clock_;
    FrameSize size_ = kSize;
    unsigned frameNumber_ = 0;
    // Set from the loop thread while a grab may run on the worker.
    std::atomic<int> brightness_{128};
    std::atomic<int> contrast_{128};
    std::atomic<bool> moving_{true};
};

// The pattern for frame `number` at `when` (local time shown).
void DrawTestPattern(DibImage& frame, unsigned number, time_t when, FrameSize size = VirtualDriver::kSize,
                     PatternLook look = {});
