#include "settings/camera_settings.h"

#include "settings/server_settings.h"

#include <algorithm>

uint32_t LoadCameraFrequency()
{
    return std::min(LoadDword(ServerRegistry(), "CameraFrequency", kDefaultCameraFrequency), kMaxCameraFrequency);
}

uint32_t LoadCameraCycles()
{
    return std::clamp(LoadDword(ServerRegistry(), "CameraCycles", kDefaultCameraCycles), kMinCameraCycles,
                      kMaxCameraCycles);
}

uint32_t LoadCompressionQuality()
{
    return std::clamp(LoadDword(ServerRegistry(), "CompressionQuality", kDefaultCompressionQuality),
                      kMinCompressionQuality, kMaxCompressionQuality);
}

bool LoadPreviewShown()
{
    return LoadDword(ServerRegistry(), "CaptureDeviceShow", 0) != 0;
}
