// A connected capture driver: delivers frames as bitmaps. Grab blocks for
// at most the time given, so it runs off the event loop thread (see
// capture_worker.h); everything else is called on the loop thread while no
// grab is running.
#pragma once

#include "support/dib_file.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class GrabStatus {
    Ok,
    Stalled,      // no frame within the time allowed; the next grab tries again
    Gone,         // the device went away (unplugged); the driver is useless now
    Unsupported,  // the device's picture format cannot be turned into a bitmap
};

struct FrameSize {
    int width = 0;
    int height = 0;
    bool operator==(const FrameSize&) const = default;
};

// A picture format the driver can deliver: the device's pixel format (a
// V4L2 fourcc; 0 for the virtual camera) and size.
struct FrameFormat {
    uint32_t pixelFormat = 0;
    FrameSize size;
    bool operator==(const FrameFormat&) const = default;
};

// A setting of the device (a V4L2 control): a number in a range, a switch,
// or a choice from a list. Those that change how the picture looks
// (brightness, contrast, ...) belong to the display dialog, the others
// (exposure, white balance, focus, ...) to the source dialog.
enum class ControlKind { Integer, Boolean, Menu };
enum class ControlGroup { Source, Display };

struct DriverControl {
    uint32_t id = 0;
    std::string name;
    ControlKind kind = ControlKind::Integer;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t step = 1;
    int32_t defaultValue = 0;
    int32_t value = 0;
    std::vector<std::pair<int32_t, std::string>> choices;  // a menu's items: value, label
};

// Which of the driver's own dialogs exist (the camera menu greys the others).
struct DriverCaps {
    bool hasSourceDialog = false;
    bool hasFormatDialog = false;
    bool hasDisplayDialog = false;
};

class CaptureDriver {
public:
    virtual ~CaptureDriver() = default;

    virtual FrameSize Size() const = 0;
    virtual DriverCaps Caps() const = 0;
    // What the format dialog offers, and the format in use.
    virtual std::vector<FrameFormat> Formats() const = 0;
    virtual FrameFormat Format() const = 0;
    // Switches to `format`; false when the device answers with another one
    // (which is then in use, and may be one whose grabs are Unsupported).
    virtual bool SetFormat(const FrameFormat& format) = 0;
    // The newest frame into `frame` (resized as needed), waiting at most
    // `timeoutMs` for it.
    virtual GrabStatus Grab(DibImage& frame, int timeoutMs) = 0;
    // The settings of one dialog, with their current values, and changing
    // one (false when the device refuses). Both may be called while a grab
    // runs on another thread. A driver without settings has none.
    virtual std::vector<DriverControl> Controls(ControlGroup /*group*/) const { return {}; }
    virtual bool SetControl(uint32_t /*id*/, int32_t /*value*/) { return false; }
};
