// The "Basic Webcam Settings" dialog's checks, apart from any window: the
// values as read from its controls, in the order they are read, each
// against its range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct CamSettingsInput {
    int64_t slider = 0;      // the quality slider, 0 to 100
    int64_t frequency = 0;   // "Frequency (secs)"
    int64_t qualityBox = 0;  // the number box beside the slider; it overrides the slider
    int64_t cycles = 0;      // "Cycle rate"
};

struct CamSettingsValues {
    uint32_t frequency = 10;
    uint32_t cycles = 1;
    uint32_t quality = 40;
};

enum class CamSettingsField { Slider, Frequency, QualityBox, Cycles };

struct CamSettingsRefusal {
    CamSettingsField field;  // the control to give the focus back to
    std::string message;
};

// "Please enter an integer between %1 and %2." with the bounds filled in.
std::string RangeMessage(int64_t low, int64_t high);
// The first value out of its range, or nothing when all are in range.
std::optional<CamSettingsRefusal> CheckCamSettings(const CamSettingsInput& input);
// The values the dialog ends with; call once the check has passed.
CamSettingsValues AcceptedCamSettings(const CamSettingsInput& input);
