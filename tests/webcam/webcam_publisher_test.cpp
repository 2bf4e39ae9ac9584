/*
 * These tests drive a WebcamPublisher over the virtual capture driver and check what it leaves
 * behind. Each test stores registry entries first, then builds the publisher and calls Start, so
 * the constructor and Start see those entries. Captures run through the fixture's Tick, which
 * turns the event loop until the publisher is no longer busy. Assertions read the published files
 * in the profile's Webcam folder, the stored entries through Stored, and what RecordingWindow was
 * asked to do.
 */
#include "tests/webcam/webcam_publisher_fixture.h"
#include "webcam/capture_drivers.h"
#include "webcam/virtual_driver.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Every test builds its publisher over these drivers, so index 0 opens and any higher index names
// no device.
class Preview : public WebcamPublisherFixture {
protected:
    // No real devices: the virtual camera is driver 0.
    CaptureDrivers drivers{{}, true};
};

}  // namespace

TEST_F(Preview, TicksRotateThroughTheCyclesAndPublishWholeJpegs)
{
    ServerRegistry().PutEntry("CaptureDevice", 0u);
    ServerRegistry().PutEntry("CameraCycles", 3u);
    WebcamPublisher camera(loop, window, drivers);
    camera.Start();
    // After Start, the reset puts placeholders in 0.jpg to 2.jpg, so the first three ticks are
    // compared against a placeholder.
    ResetWebcamImages();
    ASSERT_TRUE(camera.connected());
    EXPECT_EQ(window.pictureSize, VirtualDriver::kSize);

    const std::string placeholder = Placeholder();
    std::string firstZero;
    // With 3 cycles, the picture index is the capture count modulo 3: counts 0, 1, 2 and 3 give 0,
    // 1, 2 and 0.
    const char* expected[] = {"0.jpg", "1.jpg", "2.jpg", "0.jpg"};
    for (int tick = 0; tick < 4; ++tick) {
        std::string before = Picture(expected[tick]);
        Tick(camera, loop);
        std::string after = Picture(expected[tick]);
        // On tick 3, "before" is tick 0's capture, so this also requires two captures of the
        // virtual camera to differ in bytes.
        EXPECT_NE(after, before) << "tick " << tick;
        EXPECT_EQ(JpegSize(after), VirtualDriver::kSize) << "tick " << tick;
        if (tick == 0)
            firstZero = after;
    }
    EXPECT_NE(Picture("0.jpg"), firstZero);  // rewritten by the fourth tick
    EXPECT_EQ(camera.captureCount(), 4u);
    EXPECT_FALSE(fs::exists(root / "Webcam" / "3.jpg"));

    // cap.bmp, the last captured bitmap, sits in the picture folder beside the JPEGs.
    std::optional<DibImage> bitmap = DecodeDibFile(Picture("cap.bmp"));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(FrameSize(bitmap->width, bitmap->height), VirtualDriver::kSize);
    EXPECT_EQ(HiddenFiles(), 0u);
    EXPECT_EQ(window.framesShown, 4);
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(Preview, ChangingTheCyclesKeepsTheCount)
{
    ServerRegistry().PutEntry("CaptureDevice", 0u);
    ServerRegistry().PutEntry("CameraCycles", 3u);
    WebcamPublisher camera(loop, window, drivers);
    camera.Start();
    ResetWebcamImages();
    for (int tick = 0; tick < 4; ++tick)
        Tick(camera, loop);
    // The count is kept, so the fifth capture has count 4, and 4 modulo 5 writes 4.jpg rather than
    // restarting at 0.jpg.
    camera.SetCycles(5);
    Tick(camera, loop);
    EXPECT_EQ(JpegSize(Picture("4.jpg")), VirtualDriver::kSize);
    EXPECT_EQ(camera.captureCount(), 5u);
}

TEST_F(Preview, DisableDisconnectsAndPutsThePlaceholderBack)
{
    ServerRegistry().PutEntry("CaptureDevice", 0u);
    WebcamPublisher camera(loop, window, drivers);
    camera.Start();
    Tick(camera, loop);
    ASSERT_NE(Picture("0.jpg"), Placeholder());

    // Disable is expected to forget the device in the registry, hide the preview, restore the
    // placeholder and remove the bitmap; a later tick must not start a capture.
    camera.Disable();
    EXPECT_FALSE(camera.connected());
    EXPECT_EQ(camera.connectedDriver(), -1);
    EXPECT_EQ(Stored("CaptureDevice"), kNoCaptureDevice);
    EXPECT_EQ(Stored("CaptureDeviceShow"), 0u);
    EXPECT_FALSE(window.shown);
    EXPECT_EQ(Picture("0.jpg"), Placeholder());
    EXPECT_FALSE(fs::exists(root / "Webcam" / "cap.bmp"));
    camera.CaptureTick();
    EXPECT_FALSE(camera.busy());
}

TEST_F(Preview, CaptureEndingAfterADisconnectIsDropped)
{
    ServerRegistry().PutEntry("CaptureDevice", 0u);
    WebcamPublisher camera(loop, window, drivers);
    camera.Start();
    camera.CaptureTick();
    // A tick while a capture is in progress is ignored, so the count stays at 1.
    camera.CaptureTick();  // busy: does nothing
    EXPECT_EQ(camera.captureCount(), 1u);
    // The capture is still running when the driver goes; once it ends, its picture must not reach
    // 0.jpg and no temporary may remain.
    camera.Disable();
    for (int turn = 0; turn < 500 && camera.busy(); ++turn)
        loop.RunOnce(10);
    EXPECT_EQ(Picture("0.jpg"), Placeholder());
    EXPECT_EQ(HiddenFiles(), 0u);
}

TEST_F(Preview, SelectDriverRules)
{
    WebcamPublisher camera(loop, window, drivers);
    camera.Start();  // "CaptureDevice" absent: nothing connected, preview hidden
    EXPECT_FALSE(camera.connected());
    EXPECT_FALSE(window.shown);
    EXPECT_FALSE(ServerRegistry().ExistEntry("CaptureDevice"));

    ServerRegistry().PutEntry("CaptureDevice", 7u);
    // -1 means disconnect; with nothing connected it neither touches the stored device nor shows a
    // message.
    camera.SelectDriver(-1);  // none connected: nothing, the value stays
    EXPECT_EQ(Stored("CaptureDevice"), 7u);

    camera.SelectDriver(0);
    EXPECT_TRUE(camera.connected());
    EXPECT_EQ(Stored("CaptureDevice"), 0u);
    EXPECT_EQ(Stored("CaptureDeviceShow"), 1u);
    EXPECT_TRUE(window.shown);

    camera.CaptureTick();
    // Only a different index reconnects, so the capture started above still publishes.
    camera.SelectDriver(0);  // the same driver: no reconnect, the capture goes on
    for (int turn = 0; turn < 500 && camera.busy(); ++turn)
        loop.RunOnce(10);
    EXPECT_EQ(JpegSize(Picture("0.jpg")), VirtualDriver::kSize);

    // A failed open clears the stored device and reports kErrorOpeningDriver exactly once.
    camera.SelectDriver(1);  // no such driver
    EXPECT_FALSE(camera.connected());
    EXPECT_EQ(Stored("CaptureDevice"), kNoCaptureDevice);
    EXPECT_EQ(window.messages, std::vector<std::string>{std::string(kErrorOpeningDriver)});

    // Disconnecting after a failed open adds no second message.
    camera.SelectDriver(-1);
    EXPECT_EQ(window.messages.size(), 1u);
}

// A stored show flag of 0 keeps the preview hidden even though the driver connects; the three
// missing settings are written with their defaults.
TEST_F(Preview, StartKeepsAHiddenPreviewHiddenAndWritesTheDefaults)
{
    ServerRegistry().PutEntry("CaptureDevice", 0u);
    ServerRegistry().PutEntry("CaptureDeviceShow", 0u);
    WebcamPublisher camera(loop, window, drivers);
    camera.Start();
    EXPECT_TRUE(camera.connected());
    EXPECT_FALSE(window.shown);
    EXPECT_EQ(Stored("CaptureDeviceShow"), 0u);
    EXPECT_EQ(Stored("CameraFrequency"), kDefaultCameraFrequency);
    EXPECT_EQ(Stored("CameraCycles"), kDefaultCameraCycles);
    EXPECT_EQ(Stored("CompressionQuality"), kDefaultCompressionQuality);
    // The picture folder is given with a trailing separator.
    EXPECT_EQ(camera.pictureFolder(), (root / "Webcam").string() + "/");
}

// Frequency 5, cycles 3 and quality 70 are stored before any connection, and SelectDriver(0) must
// read them.
TEST_F(Preview, ADriverConnectedAfterStartTakesTheStoredSettings)
{
    ServerRegistry().PutEntry("CameraFrequency", 5u);
    ServerRegistry().PutEntry("CameraCycles", 3u);
    ServerRegistry().PutEntry("CompressionQuality", 70u);
    WebcamPublisher camera(loop, window, drivers);
    camera.Start();  // no camera at start-up; one chosen from the menu later
    ASSERT_FALSE(camera.connected());
    camera.SelectDriver(0);
    ASSERT_TRUE(camera.connected());
    EXPECT_EQ(camera.frequency(), 5u);
    EXPECT_EQ(camera.cycles(), 3u);
    EXPECT_EQ(camera.quality(), 70u);
    for (int tick = 0; tick < 3; ++tick)
        Tick(camera, loop);
    EXPECT_EQ(JpegSize(Picture("2.jpg")), VirtualDriver::kSize) << "the rotation uses the stored cycles";

    // Values stored while no driver was connected count at the next connection.
    camera.SelectDriver(-1);
    // These values are stored while disconnected and must be read at the next SelectDriver(0).
    ServerRegistry().PutEntry("CameraCycles", 2u);
    ServerRegistry().PutEntry("CompressionQuality", 20u);
    camera.SelectDriver(0);
    EXPECT_EQ(camera.cycles(), 2u);
    EXPECT_EQ(camera.quality(), 20u);
}

TEST_F(Preview, StoredDeviceThatCannotBeOpenedIsNotTriedAgain)
{
    // Index 3 does not exist, so Start must reset the stored device to kNoCaptureDevice, and the
    // next start does not open it again.
    ServerRegistry().PutEntry("CaptureDevice", 3u);
    WebcamPublisher camera(loop, window, drivers);
    camera.Start();
    EXPECT_FALSE(camera.connected());
    EXPECT_EQ(Stored("CaptureDevice"), kNoCaptureDevice);
    EXPECT_EQ(window.messages, std::vector<std::string>{std::string(kErrorOpeningDriver)});
}

TEST_F(Preview, HandEditedValuesOutOfRangeTakeTheNearestAllowed)
{
    struct Case {
        uint32_t cycles, quality, expectedCycles, expectedQuality;
    };
    // From these cases, cycles are kept within 1 to 8 and quality within 10 to 100: 0 becomes 1,
    // 9, 300 and 0xFFFFFFFF become 8, 5 becomes 10, and 500 becomes 100.
    for (Case c : {Case{0, 5, 1, 10}, Case{9, 500, 8, 100}, Case{300, 100, 8, 100}, Case{0xFFFFFFFF, 10, 8, 10}}) {
        ServerRegistry().PutEntry("CaptureDevice", 0u);
        ServerRegistry().PutEntry("CameraCycles", c.cycles);
        ServerRegistry().PutEntry("CompressionQuality", c.quality);
        WebcamPublisher camera(loop, window, drivers);
        camera.Start();
        EXPECT_EQ(camera.cycles(), c.expectedCycles) << c.cycles;
        EXPECT_EQ(camera.quality(), c.expectedQuality) << c.quality;
        ResetWebcamImages();  // places as many placeholders as the rotation uses
        // The placeholders follow the clamped count: with 8 cycles, 7.jpg exists and 8.jpg does
        // not.
        EXPECT_TRUE(fs::exists(root / "Webcam" / (std::to_string(c.expectedCycles - 1) + ".jpg")));
        EXPECT_FALSE(fs::exists(root / "Webcam" / (std::to_string(c.expectedCycles) + ".jpg")));
        // Clamping happens only in memory; the registry keeps the out-of-range value.
        EXPECT_EQ(Stored("CameraCycles"), c.cycles);  // what was stored by hand stays
    }
}

TEST_F(Preview, AWebcamFolderThatIsAFileStopsNothing)
{
    ServerRegistry().PutEntry("CaptureDevice", 0u);
    // The folder is replaced by a plain file of that name, and the ticks must neither overwrite it
    // nor report anything.
    fs::remove_all(root / "Webcam");
    WriteText(root / "Webcam", "not a folder");
    WebcamPublisher camera(loop, window, drivers);
    camera.Start();
    Tick(camera, loop);
    Tick(camera, loop);
    EXPECT_TRUE(camera.connected());
    EXPECT_EQ(ReadText(root / "Webcam"), "not a folder");
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(Preview, TheTimerCapturesEverySecond)
{
    ServerRegistry().PutEntry("CaptureDevice", 0u);
    WebcamPublisher camera(loop, window, drivers);
    camera.Start();
    const int64_t start = EventLoop::NowMs();
    // The loop waits for two timer captures, giving up after five seconds.
    while (camera.captureCount() < 2 && EventLoop::NowMs() - start < 5000)
        loop.RunOnce(100);
    EXPECT_EQ(camera.captureCount(), 2u);
    // Two captures cannot both happen at once: at least one interval must pass between them.
    EXPECT_GE(EventLoop::NowMs() - start, kCaptureIntervalMs);  // one a second, not at once
}

// Writes that fail part-way, as on a full disk: a file size limit, with its
// signal ignored, makes them fail with EFBIG.
TEST_F(Preview, DiskFullLeavesThePublishedPicturesAlone)
{
    ServerRegistry().PutEntry("CaptureDevice", 0u);
    WebcamPublisher camera(loop, window, drivers);
    camera.Start();
    ResetWebcamImages();
    // The old limit and handler are saved so they can be restored.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // With SIGXFSZ ignored, writes past the limit fail with EFBIG instead of ending the test
    // process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;  // below the bitmap's size
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The limit is lifted right after the tick, so the reads in the assertions below are not
    // limited.
    Tick(camera, loop);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    // The failed publish keeps the placeholder, leaves no bitmap or temporary, keeps the driver
    // connected and shows no message.
    EXPECT_EQ(Picture("0.jpg"), Placeholder());
    EXPECT_FALSE(fs::exists(root / "Webcam" / "cap.bmp"));
    EXPECT_EQ(HiddenFiles(), 0u);
    EXPECT_TRUE(camera.connected());
    EXPECT_TRUE(window.messages.empty());
    Tick(camera, loop);  // room again: the next tick publishes
    EXPECT_EQ(JpegSize(Picture("0.jpg")), VirtualDriver::kSize);
}

TEST_F(Preview, BasicSettingsAreStoredThePlaceholdersResetAndTakenOver)
{
    ServerRegistry().PutEntry("CaptureDevice", 0u);
    WebcamPublisher camera(loop, window, drivers);
    camera.Start();
    Tick(camera, loop);
    // The arguments are frequency 30, cycles 4 and quality 55; the publisher is expected to store
    // them, reset 0.jpg to 3.jpg, and write the frequency into Camget.js.
    camera.ApplyBasicSettings(30, 4, 55);
    EXPECT_EQ(Stored("CameraFrequency"), 30u);
    EXPECT_EQ(Stored("CameraCycles"), 4u);
    EXPECT_EQ(Stored("CompressionQuality"), 55u);
    for (const char* name : {"0.jpg", "1.jpg", "2.jpg", "3.jpg"})
        EXPECT_EQ(Picture(name), Placeholder()) << name;
    EXPECT_NE(ReadText(root / "Camget.js").find("Math.max(1, 30)"), std::string::npos);
    EXPECT_EQ(camera.frequency(), 30u);
    EXPECT_EQ(camera.cycles(), 4u);
    EXPECT_EQ(camera.quality(), 55u);
    // One capture came before the settings changed, so this one has count 1, and 1 modulo 4 writes
    // 1.jpg.
    Tick(camera, loop);  // the count goes on: the second capture writes 1.jpg
    EXPECT_EQ(JpegSize(Picture("1.jpg")), VirtualDriver::kSize);
}
