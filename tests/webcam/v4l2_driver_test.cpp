// The V4L2 driver and the webcam publisher against the fake devices of
// fake_v4l2.cpp, which this program preloads (it starts itself again with
// LD_PRELOAD set when it was not).
#include "webcam/v4l2_driver.h"

#include "tests/test_support.h"
#include "tests/webcam/webcam_publisher_fixture.h"
#include "webcam/camera_menu.h"
#include "webcam/capture_drivers.h"

#include <linux/videodev2.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

namespace {

// The fake devices' folder: video0 ... video6, a number the fake does not
// play (an empty file), and names that are not devices.
class FakeDevices {
public:
    FakeDevices()
    {
        for (const char* name : {"video0", "video1", "video2", "video3", "video4", "video5", "video6", "video12",
                                 "video", "videoX", "vbi0"})
            WriteText(folder / name, "");
    }
    // Declared before env, which reads folder.path(); it is therefore destroyed after the variable
    // is restored.
    TempFolder folder;
    ScopedEnv env{"FAKE_V4L2_DIR", folder.path()};
};

std::string Path(const FakeDevices& devices, int number)
{
    return devices.folder / ("video" + std::to_string(number));
}

// Blue, green and red of the middle pixel.
std::array<int, 3> Middle(const DibImage& frame)
{
    // Three bytes per pixel: this reads the middle column of the middle row as blue, green, red.
    const uint8_t* pixel = frame.TopRow(frame.height / 2) + size_t(frame.width / 2) * 3;
    return {pixel[0], pixel[1], pixel[2]};
}

void ExpectNear(std::array<int, 3> actual, std::array<int, 3> expected, const std::string& what)
{
    // Allows 6 either way per channel, leaving room for colour conversion rounding and JPEG loss.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 6) << what << " channel " << i;
}

}  // namespace

TEST(V4l2Devices, CaptureDevicesInNumberOrderWithTheirCardNames)
{
    FakeDevices devices;
    // Entries that are not capture cameras or not numbered videoN are left out, and the rest come
    // in number order; the second argument caps the count, as the check with 2 shows.
    std::vector<V4l2Device> found = FindV4l2Devices(devices.folder.path(), 100);
    std::vector<std::string> names;
    for (const V4l2Device& device : found)
        names.push_back(fs::path(device.path).filename().string() + " " + device.description);
    EXPECT_EQ(names, (std::vector<std::string>{"video0 Fake YUYV Camera", "video2 Fake MJPEG Camera",
                                               "video3 Fake Vanishing Camera", "video4 Fake Busy Camera",
                                               "video5 Fake H264 Camera", "video6 Fake Stalled Camera"}));
    EXPECT_EQ(FindV4l2Devices(devices.folder.path(), 2).size(), 2u);
    // A missing folder gives an empty list.
    EXPECT_TRUE(FindV4l2Devices(devices.folder / "none", 100).empty());
}

TEST(V4l2Driver, FormatNegotiationAndFirstFrame)
{
    struct Case {
        int device;
        uint32_t pixelFormat;
        FrameSize size;
        GrabStatus grab;
        std::array<int, 3> middle;  // blue, green, red
        const char* what;
    };
    const Case cases[] = {
        {0, V4L2_PIX_FMT_YUYV, {640, 480}, GrabStatus::Ok, {0, 0, 255}, "YUYV first, largest up to 640x480"},
        {2, V4L2_PIX_FMT_MJPEG, {352, 288}, GrabStatus::Ok, {0, 255, 0}, "MJPEG only; 800x600 is too large"},
        {5, V4L2_PIX_FMT_H264, {640, 480}, GrabStatus::Unsupported, {}, "H264 only: connects, grabs unsupported"},
        {6, V4L2_PIX_FMT_YUYV, {640, 480}, GrabStatus::Stalled, {}, "no frame within the time allowed"},
    };
    FakeDevices devices;
    for (const Case& c : cases) {
        std::unique_ptr<V4l2Driver> driver = V4l2Driver::Connect(Path(devices, c.device));
        ASSERT_TRUE(driver) << c.what;
        EXPECT_EQ(driver->pixelFormat(), c.pixelFormat) << c.what;
        EXPECT_EQ(driver->Size(), c.size) << c.what;
        DibImage frame;
        // The stalled fake never becomes ready, which gives Stalled; the H264 frame arrives but
        // cannot be decoded, which gives Unsupported.
        ASSERT_EQ(driver->Grab(frame, 50), c.grab) << c.what;
        if (c.grab == GrabStatus::Ok) {
            EXPECT_EQ(FrameSize(frame.width, frame.height), c.size) << c.what;
            ExpectNear(Middle(frame), c.middle, c.what);
            // The second frame needs a fresh poll, since the fake clears readiness after each
            // dequeue.
            ASSERT_EQ(driver->Grab(frame, 50), GrabStatus::Ok) << c.what << ": second frame";
        }
    }
}

TEST(V4l2Driver, BusyDeviceDoesNotConnect)
{
    FakeDevices devices;
    errno = 0;
    // The busy camera opens but refuses buffers, the metadata node lacks video capture, and video9
    // has no file in the folder.
    EXPECT_EQ(V4l2Driver::Connect(Path(devices, 4)), nullptr);
    EXPECT_EQ(V4l2Driver::Connect(Path(devices, 1)), nullptr);  // not a camera
    EXPECT_EQ(V4l2Driver::Connect(devices.folder / "video9"), nullptr);
}

TEST(V4l2Driver, CapsFollowControlsAndChoices)
{
    FakeDevices devices;
    // Device 0 has controls of both groups and several formats; device 3 has one format, one size
    // and no controls.
    DriverCaps yuyv = V4l2Driver::Connect(Path(devices, 0))->Caps();
    EXPECT_TRUE(yuyv.hasSourceDialog);
    EXPECT_TRUE(yuyv.hasFormatDialog);
    EXPECT_TRUE(yuyv.hasDisplayDialog);
    DriverCaps vanishing = V4l2Driver::Connect(Path(devices, 3))->Caps();
    EXPECT_FALSE(vanishing.hasSourceDialog);
    EXPECT_FALSE(vanishing.hasFormatDialog);
    EXPECT_FALSE(vanishing.hasDisplayDialog);
}

namespace {

// "name kind min..max default value [choices]" per control.
std::vector<std::string> Describe(const std::vector<DriverControl>& controls)
{
    std::vector<std::string> lines;
    for (const DriverControl& c : controls) {
        // kind is printed as its integer value; the choices are appended as bracketed value and
        // label pairs.
        std::string line = c.name + " " + std::to_string(int(c.kind)) + " " + std::to_string(c.minimum) + ".." +
                           std::to_string(c.maximum) + " " + std::to_string(c.defaultValue) + " " +
                           std::to_string(c.value);
        for (const auto& [value, label] : c.choices)
            line += " [" + std::to_string(value) + " " + label + "]";
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

TEST(V4l2Driver, ControlsSplitBetweenTheDialogsAndAreSet)
{
    FakeDevices devices;
    std::unique_ptr<V4l2Driver> driver = V4l2Driver::Connect(Path(devices, 0));
    ASSERT_NE(driver, nullptr);
    // The disabled control and the 64-bit one are left out; a menu lists
    // the items the device names.
    EXPECT_EQ(Describe(driver->Controls(ControlGroup::Display)),
              std::vector<std::string>{"Brightness 0 0..255 128 128"});
    // Brightness alone makes up the Display group, and the switch, the menu and exposure go to
    // Source. The menu's missing item 1 is skipped rather than ending the list.
    EXPECT_EQ(Describe(driver->Controls(ControlGroup::Source)),
              (std::vector<std::string>{"White Balance, Automatic 1 0..1 1 1",
                                        "Power Line Frequency 2 0..2 1 1 [0 Disabled] [2 60 Hz]",
                                        "Exposure Time, Absolute 0 3..2047 250 250"}));

    EXPECT_TRUE(driver->SetControl(V4L2_CID_BRIGHTNESS, 200));
    EXPECT_EQ(driver->Controls(ControlGroup::Display).at(0).value, 200);
    // 1500 lies inside the advertised range, but the fake refuses anything over 1000, so the value
    // read back stays at the default 250.
    EXPECT_FALSE(driver->SetControl(V4L2_CID_EXPOSURE_ABSOLUTE, 1500));  // refused by the device
    EXPECT_EQ(driver->Controls(ControlGroup::Source).at(2).value, 250);
    EXPECT_FALSE(driver->SetControl(V4L2_CID_HUE, 1));  // not a control of this device

    // The vanishing camera's model has no controls.
    std::unique_ptr<V4l2Driver> plain = V4l2Driver::Connect(Path(devices, 3));
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->Controls(ControlGroup::Source).empty());
    EXPECT_TRUE(plain->Controls(ControlGroup::Display).empty());
}

TEST(V4l2Driver, DeviceThatVanishesMidStream)
{
    FakeDevices devices;
    std::unique_ptr<V4l2Driver> driver = V4l2Driver::Connect(Path(devices, 3));
    ASSERT_TRUE(driver);
    DibImage frame;
    EXPECT_EQ(driver->Grab(frame, 50), GrabStatus::Ok);
    EXPECT_EQ(driver->Grab(frame, 50), GrabStatus::Ok);
    // After the second frame every request to the fake fails with ENODEV, so Gone repeats.
    EXPECT_EQ(driver->Grab(frame, 50), GrabStatus::Gone);
    EXPECT_EQ(driver->Grab(frame, 50), GrabStatus::Gone);
}

TEST(V4l2Driver, ChangingTheFormatRestartsStreamingInIt)
{
    FakeDevices devices;
    std::unique_ptr<V4l2Driver> driver = V4l2Driver::Connect(Path(devices, 0));
    ASSERT_TRUE(driver);
    const FrameFormat yuyvLarge{V4L2_PIX_FMT_YUYV, {1280, 720}};
    const FrameFormat mjpeg{V4L2_PIX_FMT_MJPEG, {640, 480}};
    // Each pixel format is listed once per size, in the order the device enumerates them.
    EXPECT_EQ(
        driver->Formats(),
        (std::vector<FrameFormat>{{V4L2_PIX_FMT_YUYV, {320, 240}}, {V4L2_PIX_FMT_YUYV, {640, 480}}, yuyvLarge, mjpeg}));
    DibImage frame;
    ASSERT_TRUE(driver->SetFormat(yuyvLarge));
    ASSERT_EQ(driver->Grab(frame, 50), GrabStatus::Ok);
    EXPECT_EQ(FrameSize(frame.width, frame.height), FrameSize(1280, 720));
    ASSERT_TRUE(driver->SetFormat(mjpeg));
    ASSERT_EQ(driver->Grab(frame, 50), GrabStatus::Ok);
    ExpectNear(Middle(frame), {0, 255, 0}, "MJPEG after the change");
    // The fake answers an unoffered size with 640x480, and SetFormat refuses an answer that
    // differs from the request, keeping MJPEG 640x480.
    EXPECT_FALSE(driver->SetFormat({V4L2_PIX_FMT_MJPEG, {100, 100}}));  // answered with another size
    EXPECT_EQ(driver->Format(), mjpeg);
}

namespace {

class PreviewOnV4l2 : public WebcamPublisherFixture {
protected:
    PreviewOnV4l2() { ResetWebcamImages(); }

    // Driver numbers: 0 YUYV, 1 MJPEG, 2 vanishing, 3 busy, 4 H264, 5 stalled.
    FakeDevices devices;
    // Built from devices.folder, so it is declared after devices. The search drops the metadata
    // node, which makes driver numbers one less than device numbers from the MJPEG camera on.
    CaptureDrivers drivers{FindV4l2Devices(devices.folder.path(), 100), false};
};

}  // namespace

TEST_F(PreviewOnV4l2, PublishesFromAnMjpegCamera)
{
    // Driver 1 is the MJPEG camera, which connects at 352x288.
    ServerRegistry().PutEntry("CaptureDevice", 1u);
    WebcamPublisher camera(loop, window, drivers);
    camera.Start();
    Tick(camera, loop);
    EXPECT_EQ(JpegSize(Picture("0.jpg")), FrameSize(352, 288));
}

TEST_F(PreviewOnV4l2, AFormatChosenInTheDialogIsTheOnePublished)
{
    ServerRegistry().PutEntry("CaptureDevice", 0u);
    WebcamPublisher camera(loop, window, drivers);
    camera.Start();
    // Start connects at YUYV 640x480; the four formats are three YUYV sizes and one MJPEG size.
    EXPECT_EQ(window.pictureSize, FrameSize(640, 480));
    EXPECT_EQ(camera.formats().size(), 4u);
    // Applying a format resizes the window's picture at once, and the next tick publishes at the
    // new size.
    ASSERT_TRUE(camera.ApplyFormat({V4L2_PIX_FMT_YUYV, {320, 240}}));
    EXPECT_EQ(window.pictureSize, FrameSize(320, 240));
    Tick(camera, loop);
    EXPECT_EQ(JpegSize(Picture("0.jpg")), FrameSize(320, 240));
}

TEST_F(PreviewOnV4l2, MenuOffersTheDialogsTheDeviceHas)
{
    struct Case {
        uint32_t driver;
        bool source, format, display;
    };
    // The MJPEG camera has two sizes and no controls, so it gets only the format dialog; the
    // vanishing camera has one size and no controls.
    for (Case c : {Case{0, true, true, true}, Case{1, false, true, false}, Case{2, false, false, false}}) {
        ServerRegistry().PutEntry("CaptureDevice", c.driver);
        WebcamPublisher camera(loop, window, drivers);
        camera.Start();
        CameraMenuState menu = DescribeCameraMenu(drivers.count(), &camera);
        EXPECT_EQ(menu.source.enabled, c.source) << c.driver;
        EXPECT_EQ(menu.format.enabled, c.format) << c.driver;
        EXPECT_EQ(menu.display.enabled, c.display) << c.driver;
        EXPECT_EQ(menu.checkedDriver, int(c.driver));
    }
}

TEST_F(PreviewOnV4l2, UnpluggedCameraGoesOffAndThePlaceholderComesBack)
{
    ServerRegistry().PutEntry("CaptureDevice", 2u);
    ServerRegistry().PutEntry("CameraCycles", 2u);
    WebcamPublisher camera(loop, window, drivers);
    camera.Start();
    // These two ticks use up the vanishing fake's two frames.
    Tick(camera, loop);
    Tick(camera, loop);
    EXPECT_EQ(JpegSize(Picture("1.jpg")), FrameSize(640, 480));
    Tick(camera, loop);  // the device is gone
    // Losing the device disconnects the camera, forgets the stored choice, hides the window,
    // restores the placeholder in both pictures and reports one error.
    EXPECT_FALSE(camera.connected());
    EXPECT_EQ(Stored("CaptureDevice"), kNoCaptureDevice);
    EXPECT_FALSE(window.shown);
    EXPECT_EQ(Picture("0.jpg"), Placeholder());
    EXPECT_EQ(Picture("1.jpg"), Placeholder());
    EXPECT_EQ(window.messages, std::vector<std::string>{std::string(kErrorOpeningDriver)});
    Tick(camera, loop);
    EXPECT_EQ(camera.captureCount(), 3u);
}

TEST_F(PreviewOnV4l2, BusyCameraIsReportedAndNotTriedAgain)
{
    ServerRegistry().PutEntry("CaptureDevice", 3u);
    WebcamPublisher camera(loop, window, drivers);
    camera.Start();
    // Buffer allocation fails inside Start, so no tick is needed to see it.
    EXPECT_FALSE(camera.connected());
    EXPECT_EQ(Stored("CaptureDevice"), kNoCaptureDevice);
    EXPECT_EQ(window.messages, std::vector<std::string>{std::string(kErrorOpeningDriver)});
}

TEST_F(PreviewOnV4l2, UnsupportedFormatAsksForAnotherOnce)
{
    ServerRegistry().PutEntry("CaptureDevice", 4u);
    WebcamPublisher camera(loop, window, drivers);
    camera.Start();
    Tick(camera, loop);
    Tick(camera, loop);
    // Both ticks meet an undecodable frame, yet the message and the format dialog come only once,
    // and the camera stays connected.
    EXPECT_TRUE(camera.connected());
    EXPECT_EQ(window.messages, std::vector<std::string>{std::string(kCannotSaveFrame)});
    EXPECT_EQ(window.formatDialogs, 1);
    EXPECT_EQ(Picture("0.jpg"), Placeholder());
}

// The format dialog opened for an unsupported picture runs while the busy
// flag stands, but the capture is back: it can list and choose formats.
TEST_F(PreviewOnV4l2, TheFormatDialogAfterAnUnsupportedPictureCanChoose)
{
    struct ChoosingWindow : RecordingWindow {
        // Records how many formats the dialog can list and tries the first one; it runs while the
        // tick that met the unsupported picture is still in progress.
        bool RunFormatDialog() override
        {
            offered = camera->formats().size();
            chose = camera->ApplyFormat(camera->formats().at(0));
            return chose;
        }
        WebcamPublisher* camera = nullptr;
        size_t offered = 0;
        bool chose = true;
    } choosing;
    ServerRegistry().PutEntry("CaptureDevice", 4u);
    WebcamPublisher camera(loop, choosing, drivers);
    choosing.camera = &camera;
    camera.Start();
    Tick(camera, loop);
    EXPECT_EQ(choosing.messages, std::vector<std::string>{std::string(kCannotSaveFrame)});
    // The H264 camera offers a single format.
    EXPECT_EQ(choosing.offered, 1u);
    EXPECT_FALSE(choosing.chose);  // the device's only format is one we cannot decode
    EXPECT_EQ(camera.format().pixelFormat, uint32_t(V4L2_PIX_FMT_H264));
}

TEST_F(PreviewOnV4l2, StalledCameraDoesNotHoldUpTheLoop)
{
    ServerRegistry().PutEntry("CaptureDevice", 5u);
    WebcamPublisher camera(loop, window, drivers);
    camera.Start();
    // Starts one grab; the stalled fake never marks a frame ready, so the grab ends only when it
    // gives up.
    camera.CaptureTick();
    bool ran = false;
    loop.Post([&ran] { ran = true; });
    // The posted task runs while the grab is pending, showing the grab does not block the loop.
    loop.RunOnce(0);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(camera.busy());  // the grab still waits for the camera
    // Bounds the wait to 500 turns of 10.
    for (int turn = 0; turn < 500 && camera.busy(); ++turn)
        loop.RunOnce(10);
    EXPECT_FALSE(camera.busy());
    // A stall is not taken as losing the device.
    EXPECT_TRUE(camera.connected());
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(Picture("0.jpg"), Placeholder());
}

int main(int argc, char** argv)
{
    const char* preload = std::getenv("LD_PRELOAD");
    // Reruns the program with the fake library at the front of LD_PRELOAD, keeping earlier
    // entries; the strstr check stops the rerun once the library is listed.
    if (!preload || !std::strstr(preload, KX_FAKE_V4L2_LIBRARY)) {
        std::string libraries = KX_FAKE_V4L2_LIBRARY;
        if (preload && *preload)
            libraries += std::string(":") + preload;
        ::setenv("LD_PRELOAD", libraries.c_str(), 1);
        // The sanitizers' runtime need not come first for these tests.
        std::string asan = "verify_asan_link_order=0";
        if (const char* old = std::getenv("ASAN_OPTIONS"))
            asan += std::string(":") + old;
        ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
        ::execv("/proc/self/exe", argv);
        // Reached only when execv fails, since a successful call replaces the process.
        std::perror("execv");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
