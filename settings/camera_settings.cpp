/*
 * Reads the camera values from the server's settings store on every call and bounds them, so that
 * a stored value beyond a limit yields that limit: cycles stored as 12 read as 8.
 */
#include "settings/camera_settings.h"

#include "settings/server_settings.h"

#include <algorithm>

uint32_t LoadCameraFrequency()
{
    return std::min(Load(ServerRegistry(), setting::kCameraFrequency), kMaxCameraFrequency);
}

uint32_t LoadCameraCycles()
{
    return std::clamp(Load(ServerRegistry(), setting::kCameraCycles), kMinCameraCycles, kMaxCameraCycles);
}

uint32_t LoadCompressionQuality()
{
    return std::clamp(Load(ServerRegistry(), setting::kCompressionQuality), kMinCompressionQuality,
                      kMaxCompressionQuality);
}

bool LoadPreviewShown()
{
    return Load(ServerRegistry(), setting::kCaptureDeviceShow);
}
