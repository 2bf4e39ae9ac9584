/*
 * Checks the values read from the dialog against fixed ranges held in kRanges. Each row names a
 * field, the input member it reads through a pointer to member, and that member's bounds.
 * CheckCamSettings reports the first value outside its row's range, and AcceptedCamSettings
 * converts the values once they have passed.
 */
#include "webcam/cam_settings.h"

#include "settings/camera_settings.h"

namespace {

struct Range {
    CamSettingsField field;
    int64_t CamSettingsInput::*value;
    int64_t low;
    int64_t high;
};

// In the order the dialog reads its controls.
constexpr Range kRanges[] = {
    {CamSettingsField::Slider, &CamSettingsInput::slider, 0, 100},
    {CamSettingsField::Frequency, &CamSettingsInput::frequency, 0, kMaxCameraFrequency},
    {CamSettingsField::QualityBox, &CamSettingsInput::qualityBox, kMinCompressionQuality, kMaxCompressionQuality},
    {CamSettingsField::Cycles, &CamSettingsInput::cycles, kMinCameraCycles, kMaxCameraCycles},
};

}  // namespace

std::string RangeMessage(int64_t low, int64_t high)
{
    // Bounds 0 and 100 give "Please enter an integer between 0 and 100."
    return "Please enter an integer between " + std::to_string(low) + " and " + std::to_string(high) + ".";
}

std::optional<CamSettingsRefusal> CheckCamSettings(const CamSettingsInput& input)
{
    // Rows are tried in order, so with a slider of 150 and a frequency of -1 the slider is the one
    // refused.
    for (const Range& range : kRanges) {
        const int64_t value = input.*range.value;
        if (value < range.low || value > range.high)
            return CamSettingsRefusal{range.field, RangeMessage(range.low, range.high)};
    }
    return std::nullopt;
}

CamSettingsValues AcceptedCamSettings(const CamSettingsInput& input)
{
    // The quality comes from the number box; the slider's value is only checked.
    return {static_cast<uint32_t>(input.frequency), static_cast<uint32_t>(input.cycles),
            static_cast<uint32_t>(input.qualityBox)};
}
