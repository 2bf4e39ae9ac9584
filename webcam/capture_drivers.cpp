/*
 * Builds the numbered driver list: V4L2 devices first, then the virtual camera when
 * KX_VIRTUAL_CAMERA is exactly "1". Description and Connect map a number onto a device or onto the
 * virtual camera by the same rule.
 */
#include "webcam/capture_drivers.h"

#include "webcam/virtual_driver.h"

#include <cstdlib>
#include <cstring>

CaptureDrivers CaptureDrivers::Find()
{
    const char* virtualCamera = std::getenv("KX_VIRTUAL_CAMERA");
    bool withVirtual = virtualCamera && std::strcmp(virtualCamera, "1") == 0;
    // One of the kMaxDrivers slots is kept for the virtual camera.
    return CaptureDrivers(FindV4l2Devices("/dev", kMaxDrivers - (withVirtual ? 1 : 0)), withVirtual);
}

CaptureDrivers::CaptureDrivers(std::vector<V4l2Device> devices, bool withVirtualCamera)
    : devices_(std::move(devices)), withVirtualCamera_(withVirtualCamera)
{
    if (devices_.size() + (withVirtualCamera_ ? 1 : 0) > kMaxDrivers)
        devices_.resize(kMaxDrivers - (withVirtualCamera_ ? 1 : 0));
}

std::optional<std::string> CaptureDrivers::Description(int number) const
{
    if (number < 0 || size_t(number) >= count())
        return std::nullopt;
    // With 3 devices and the virtual camera, numbers 0 to 2 are devices and 3 is the virtual
    // camera.
    if (size_t(number) < devices_.size())
        return devices_[size_t(number)].description;
    return std::string(kVirtualCameraDescription);
}

std::unique_ptr<CaptureDriver> CaptureDrivers::Connect(int number) const
{
    if (number < 0 || size_t(number) >= count())
        return nullptr;
    if (size_t(number) < devices_.size())
        return V4l2Driver::Connect(devices_[size_t(number)].path);
    return std::make_unique<VirtualDriver>();
}
