/*
 * Checks the webcam settings rules: CheckCamSettings refuses the first control out of range, with
 * a message naming that range, and AcceptedCamSettings turns an accepted input into values. The
 * ranges are 0 to 100 for the slider, 0 to 65535 for the frequency, 10 to 100 for the quality box
 * and 1 to 8 for the cycles.
 */
#include "webcam/cam_settings.h"

#include <gtest/gtest.h>

TEST(CamSettings, RangesAreCheckedInTheOrderTheControlsAreRead)
{
    struct Case {
        int line;
        CamSettingsInput input;  // slider, frequency, quality box, cycles
        std::optional<CamSettingsField> refused;
        const char* message;
    };
    const Case cases[] = {
        {__LINE__, {75, 10, 55, 3}, std::nullopt, ""},
        {__LINE__, {0, 0, 10, 1}, std::nullopt, ""},
        {__LINE__, {100, 65535, 100, 8}, std::nullopt, ""},
        {__LINE__, {40, 10, 40, 0}, CamSettingsField::Cycles, "Please enter an integer between 1 and 8."},
        {__LINE__, {40, 10, 40, 9}, CamSettingsField::Cycles, "Please enter an integer between 1 and 8."},
        {__LINE__, {5, 10, 5, 1}, CamSettingsField::QualityBox, "Please enter an integer between 10 and 100."},
        {__LINE__, {40, 10, 101, 1}, CamSettingsField::QualityBox, "Please enter an integer between 10 and 100."},
        {__LINE__, {40, 65536, 40, 1}, CamSettingsField::Frequency, "Please enter an integer between 0 and 65535."},
        {__LINE__, {40, -1, 40, 1}, CamSettingsField::Frequency, "Please enter an integer between 0 and 65535."},
        {__LINE__, {101, 10, 40, 1}, CamSettingsField::Slider, "Please enter an integer between 0 and 100."},
        {__LINE__, {40, 70000, 40, 0}, CamSettingsField::Frequency, "Please enter an integer between 0 and 65535."},
    };
    // When two controls are out of range, as with frequency 70000 and cycles 0 in the last case,
    // only the frequency is reported.
    for (const Case& c : cases) {
        std::optional<CamSettingsRefusal> refusal = CheckCamSettings(c.input);
        ASSERT_EQ(refusal.has_value(), c.refused.has_value()) << "line " << c.line;
        if (refusal) {
            EXPECT_EQ(refusal->field, *c.refused) << "line " << c.line;
            EXPECT_EQ(refusal->message, c.message) << "line " << c.line;
        }
    }
}

TEST(CamSettings, TheNumberBoxOverridesTheSlider)
{
    // Slider 75 and box 55 give quality 55: the box's value is taken.
    CamSettingsValues values = AcceptedCamSettings({75, 30, 55, 4});
    EXPECT_EQ(values.quality, 55u);
    EXPECT_EQ(values.frequency, 30u);
    EXPECT_EQ(values.cycles, 4u);
}
