// The camera's values in the server's settings, each read where it is
// needed: a missing value is written back with its default, and a value
// outside its range (edited by hand) is taken as the nearest allowed one.
#pragma once

#include <cstdint>

// "CaptureDevice" when no driver is to be connected.
inline constexpr uint32_t kNoCaptureDevice = 0xFFFFFFFF;

inline constexpr uint32_t kDefaultCameraFrequency = 10;
inline constexpr uint32_t kMaxCameraFrequency = 65535;
inline constexpr uint32_t kDefaultCameraCycles = 1;
inline constexpr uint32_t kMinCameraCycles = 1;
inline constexpr uint32_t kMaxCameraCycles = 8;
inline constexpr uint32_t kDefaultCompressionQuality = 40;
inline constexpr uint32_t kMinCompressionQuality = 10;
inline constexpr uint32_t kMaxCompressionQuality = 100;

uint32_t LoadCameraFrequency();
uint32_t LoadCameraCycles();
uint32_t LoadCompressionQuality();
// "CaptureDeviceShow", default 0 (hidden).
bool LoadPreviewShown();
