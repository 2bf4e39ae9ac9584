/*
 * Tests VirtualDriver with a clock that always answers the same second, so any change in the
 * picture comes from the formats and controls set. The first test walks the three offered sizes
 * and two refused formats. The second judges brightness, contrast and the moving switch by the
 * pixels of each grab.
 */
#include "webcam/virtual_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

VirtualDriver StoppedClockCamera()
{
    return VirtualDriver([] { return time_t(1000); });
}

// Adds up every pixel byte, giving a measure of overall brightness.
uint64_t Sum(const DibImage& frame)
{
    return std::accumulate(frame.pixels.begin(), frame.pixels.end(), uint64_t(0));
}

}  // namespace

TEST(VirtualCamera, OffersThreeSizesAndGrabsInTheOneChosen)
{
    VirtualDriver camera = StoppedClockCamera();
    std::vector<FrameFormat> expected = {{0, {640, 480}}, {0, {320, 240}}, {0, {160, 120}}};
    EXPECT_EQ(camera.Formats(), expected);
    DibImage frame;
    for (const FrameFormat& format : expected) {
        ASSERT_TRUE(camera.SetFormat(format));
        EXPECT_EQ(camera.Size(), format.size);
        ASSERT_EQ(camera.Grab(frame, 0), GrabStatus::Ok);
        EXPECT_EQ(FrameSize(frame.width, frame.height), format.size);
    }
    // 100x100 is not offered, and the second entry's pixel format is not 0, the only one listed;
    // either refusal keeps the previous choice.
    for (const FrameFormat& refused : {FrameFormat{0, {100, 100}}, FrameFormat{0x56595559, {320, 240}}}) {
        EXPECT_FALSE(camera.SetFormat(refused));
        EXPECT_EQ(camera.Size(), FrameSize(160, 120));  // the last one chosen stays
    }
}

TEST(VirtualCamera, ControlsChangeThePicture)
{
    VirtualDriver camera = StoppedClockCamera();
    ASSERT_EQ(camera.Controls(ControlGroup::Display).size(), 2u);
    ASSERT_EQ(camera.Controls(ControlGroup::Source).size(), 1u);
    DibImage plain, frame;
    // Motion off, so the reference picture stays fixed while the clock stands still.
    camera.SetControl(kMovingControl, 0);
    camera.Grab(plain, 0);

    struct Case {
        uint32_t id;
        int32_t value;
        bool brighter;
    };
    for (Case c : {Case{kBrightnessControl, 200, true}, Case{kBrightnessControl, 40, false}}) {
        ASSERT_TRUE(camera.SetControl(c.id, c.value));
        camera.Grab(frame, 0);
        EXPECT_EQ(Sum(frame) > Sum(plain), c.brighter) << c.id << " " << c.value;
        // Restoring 128 keeps each case compared against the unchanged reference.
        ASSERT_TRUE(camera.SetControl(c.id, 128));
    }
    // Low contrast draws every level towards the middle grey.
    ASSERT_TRUE(camera.SetControl(kContrastControl, 16));
    camera.Grab(frame, 0);
    auto [low, high] = std::minmax_element(frame.pixels.begin(), frame.pixels.end());
    EXPECT_GE(*low, 112);
    EXPECT_LE(*high, 144);
    ASSERT_TRUE(camera.SetControl(kContrastControl, 128));
    EXPECT_EQ(camera.Controls(ControlGroup::Display)[0].value, 128);
    // Values out of range and an unknown id are refused.
    EXPECT_FALSE(camera.SetControl(kBrightnessControl, 256));
    EXPECT_FALSE(camera.SetControl(kMovingControl, 2));
    EXPECT_FALSE(camera.SetControl(99, 1));

    // Standing still, the same second gives the same picture; moving, it does not.
    camera.Grab(frame, 0);
    EXPECT_EQ(frame.pixels, plain.pixels);
    ASSERT_TRUE(camera.SetControl(kMovingControl, 1));
    EXPECT_EQ(camera.Controls(ControlGroup::Source)[0].value, 1);
    camera.Grab(frame, 0);
    camera.Grab(frame, 0);
    // With the clock stopped, the difference comes from the moving control alone.
    EXPECT_NE(frame.pixels, plain.pixels);
}
