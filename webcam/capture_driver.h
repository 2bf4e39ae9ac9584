// A connected capture driver: delivers frames as bitmaps. Grab blocks for
// at most the time given, so it runs off the event loop thread (see
// capture_worker.h); everything else is called on the loop thread while no
// grab is running.
#pragma once

#include "support/dib_file.h"

#include <string>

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
    // The newest frame into `frame` (resized as needed), waiting at most
    // `timeoutMs` for it.
    virtual GrabStatus Grab(DibImage& frame, int timeoutMs) = 0;
};
