/*
 * Checks DescribeCameraMenu, which gives each camera menu item's enabled and checked state from
 * the driver count and a camera that may be null, and DriverOfCommand, which maps menu command ids
 * to driver indexes. The camera tests build a WebcamPublisher on the fixture's loop and window.
 */
#include "webcam/camera_menu.h"

#include "tests/webcam/webcam_publisher_fixture.h"
#include "webcam/capture_drivers.h"

namespace {

class CameraMenu : public WebcamPublisherFixture {
protected:
    CaptureDrivers drivers{{}, true};
};

}  // namespace

TEST_F(CameraMenu, GreyedWithoutADriverAndInertBeforeTheCameraStarts)
{
    CameraMenuState none = DescribeCameraMenu(0, nullptr);
    EXPECT_FALSE(none.popupEnabled);
    // With a driver but no camera, the popup opens, yet every item is off and checkedDriver is -1.
    CameraMenuState notStarted = DescribeCameraMenu(1, nullptr);
    EXPECT_TRUE(notStarted.popupEnabled);
    for (const CameraMenuItem& item : {notStarted.basicSettings, notStarted.show, notStarted.disable, notStarted.source,
                                       notStarted.format, notStarted.display}) {
        EXPECT_FALSE(item.enabled);
        EXPECT_FALSE(item.checked);
    }
    EXPECT_EQ(notStarted.checkedDriver, -1);
}

TEST_F(CameraMenu, FollowsTheConnectedDriverAndThePreview)
{
    // With these registry entries set before Start, the started camera reports driver 0 checked
    // and its preview shown.
    ServerRegistry().PutEntry("CaptureDevice", 0u);
    ServerRegistry().PutEntry("CaptureDeviceShow", 1u);
    WebcamPublisher camera(loop, window, drivers);
    camera.Start();

    CameraMenuState on = DescribeCameraMenu(drivers.count(), &camera);
    EXPECT_TRUE(on.basicSettings.enabled);
    EXPECT_TRUE(on.show.enabled);
    EXPECT_TRUE(on.show.checked);
    EXPECT_TRUE(on.disable.enabled);
    EXPECT_FALSE(on.disable.checked);
    // The virtual camera has every one of the driver dialogs.
    EXPECT_TRUE(on.source.enabled);
    EXPECT_TRUE(on.format.enabled);
    EXPECT_TRUE(on.display.enabled);
    EXPECT_FALSE(on.source.checked || on.format.checked || on.display.checked);
    EXPECT_EQ(on.checkedDriver, 0);

    camera.Show(false);
    EXPECT_FALSE(DescribeCameraMenu(drivers.count(), &camera).show.checked);

    camera.Disable();
    // Disable turns every item off and clears the checked driver, while the popup stays enabled.
    CameraMenuState off = DescribeCameraMenu(drivers.count(), &camera);
    EXPECT_TRUE(off.popupEnabled);
    for (const CameraMenuItem& item : {off.basicSettings, off.show, off.disable, off.source, off.format, off.display})
        EXPECT_FALSE(item.enabled);
    EXPECT_EQ(off.checkedDriver, -1);
}

TEST(CameraMenuCommands, DriverItemsFrom35000To35010)
{
    EXPECT_EQ(DriverOfCommand(34999), std::nullopt);
    EXPECT_EQ(DriverOfCommand(35000), 0);
    // Ids 35000 to 35010 inclusive give drivers 0 to 10; ids outside that range give none.
    EXPECT_EQ(DriverOfCommand(35010), 10);
    EXPECT_EQ(DriverOfCommand(35011), std::nullopt);
}
