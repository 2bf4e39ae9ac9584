// The capture drivers of this machine, numbered: the V4L2 capture devices
// in the order found, then, when KX_VIRTUAL_CAMERA=1, the virtual test
// camera. The list is taken once per run.
#pragma once

#include "webcam/capture_driver.h"
#include "webcam/v4l2_driver.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CaptureDrivers {
public:
    static constexpr size_t kMaxDrivers = 100;

    // The devices under /dev, and the virtual camera when the environment asks.
    static CaptureDrivers Find();
    CaptureDrivers(std::vector<V4l2Device> devices, bool withVirtualCamera);

    size_t count() const { return devices_.size() + (withVirtualCamera_ ? 1 : 0); }
    // The description of driver `number`; nothing past the last.
    std::optional<std::string> Description(int number) const;
    // Nothing when the driver does not exist or cannot be opened.
    std::unique_ptr<CaptureDriver> Connect(int number) const;

private:
    std::vector<V4l2Device> devices_;
    bool withVirtualCamera_;
};
