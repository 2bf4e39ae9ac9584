// The webcam from the outside: the headless server with the virtual camera
// publishes a new Webcam/0.jpg every second, each download a whole JPEG;
// the first run answers the webcam question No when nobody can be asked.
#include "tests/e2e/harness.h"
#include "tests/test_support.h"
#include "webcam/frame_decode.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

using namespace e2e;
using namespace std::chrono_literals;
using testing_support::ScopedEnv;

namespace {

// Size of a decoded picture; the 0x0 default is what Decode returns for anything that is not a
// whole JPEG.
struct Picture {
    int width = 0;
    int height = 0;
};

// The picture's size, or 0x0 when the bytes are not a whole JPEG.
Picture Decode(const std::string& bytes)
{
    // The JPEG start marker FF D8 and end marker FF D9 are checked before decoding, so a body
    // under four bytes or one cut short gives 0x0 without reaching the decoder.
    if (bytes.size() < 4 || bytes.compare(0, 2, "\xFF\xD8") != 0 || bytes.compare(bytes.size() - 2, 2, "\xFF\xD9") != 0)
        return {};
    MjpegDecoder decoder;
    DibImage image;
    // A body with both markers that the decoder still rejects also gives 0x0.
    if (!decoder.Decode({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, image))
        return {};
    return {image.width, image.height};
}

}  // namespace

TEST(WebcamE2e, VirtualCameraPublishesAPictureEverySecond)
{
    // The variable is set before the Server below is constructed, for as long as this scope lasts.
    ScopedEnv camera("KX_VIRTUAL_CAMERA", "1");
    Profile profile;
    // The same value 0 is looked for again in the registry at the end, so the run must leave it
    // unchanged.
    profile.SetDword("CaptureDevice", 0);
    // This body is what the loop skips as "placeholder" before the first capture replaces the
    // picture.
    profile.WriteFile("www/Images/NoWebcam.jpg", "placeholder");
    profile.WriteFile("www/Webcam/readme.txt", "the pictures");
    Server server(profile);

    // Downloads while the pictures are being replaced: every one is whole.
    std::vector<std::string> distinct;
    // Stops after 4.5 s or at the third distinct picture; at one new picture a second, three need
    // roughly two to three seconds, which leaves some margin.
    for (auto deadline = std::chrono::steady_clock::now() + 4500ms;
         std::chrono::steady_clock::now() < deadline && distinct.size() < 3;) {
        Response response = Exchange(server.port(), Get("/Webcam/0.jpg"));
        // Other statuses are skipped like the placeholder rather than failing the test.
        if (response.status == 200 && response.body != "placeholder") {  // until the first capture
            EXPECT_EQ(response.Header("Content-Type"), "image/jpeg");
            Picture picture = Decode(response.body);
            // ASSERT ends the test at the first partial or wrongly sized picture; the status line
            // is printed to show what was answered.
            ASSERT_EQ(picture.width, 640) << response.statusLine;
            ASSERT_EQ(picture.height, 480);
            // Only the last kept body is compared, so the roughly twenty polls a picture gets at
            // 50 ms apart count it once.
            if (distinct.empty() || distinct.back() != response.body)
                distinct.push_back(response.body);
        }
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_GE(distinct.size(), 3u) << "0.jpg should change every second";
    EXPECT_NE(profile.ReadRegistry().find("\"CaptureDevice\"=dword:00000000"), std::string::npos);
    EXPECT_EQ(server.Stop(), 0);
}

TEST(WebcamE2e, HeadlessFirstRunAnswersTheWebcamQuestionNo)
{
    ScopedEnv camera("KX_VIRTUAL_CAMERA", "1");
    Profile profile;
    profile.SetFirstRun();
    // The registry is polled every 20 ms for up to 10 s instead of relying on the server being
    // ready.
    Server server(profile, Server::Wait::NoWait);
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
        if (profile.ReadRegistry().find("\"FirstTimeRun\"=dword:00000001") != std::string::npos)
            break;
        std::this_thread::sleep_for(20ms);
    }
    const std::string registry = profile.ReadRegistry();
    EXPECT_NE(registry.find("\"FirstTimeRun\"=dword:00000001"), std::string::npos) << server.Stderr();
    // The answer is checked in three places: the FirstTimeRun flag, CaptureDevice stored as
    // ffffffff, and the No line on stderr.
    EXPECT_NE(registry.find("\"CaptureDevice\"=dword:ffffffff"), std::string::npos) << registry;
    EXPECT_NE(server.Stderr().find("Bind Webcam?: Would you like use your webcam? No"), std::string::npos);
    // The placeholder stays: nothing is captured.
    std::this_thread::sleep_for(1200ms);
    Response picture = Exchange(server.port(), Get("/Webcam/0.jpg"));
    EXPECT_EQ(picture.status, 200);
    // The test wrote no picture, so width 320, unlike the 640 of captured pictures, shows the
    // placeholder is still served.
    EXPECT_EQ(Decode(picture.body).width, 320);
    EXPECT_EQ(server.Stop(), 0);
}

TEST(WebcamE2e, WithoutADriverTheFirstRunAsksNothing)
{
    // A real device node would give the server a driver, so this case only holds on a machine
    // without one.
    if (::access("/dev/video0", F_OK) == 0)
        GTEST_SKIP() << "this machine has a camera";
    // nullopt removes the variable, so no virtual camera is offered either.
    ScopedEnv camera("KX_VIRTUAL_CAMERA", std::nullopt);
    Profile profile;
    profile.SetFirstRun();
    Server server(profile, Server::Wait::NoWait);
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
        if (profile.ReadRegistry().find("\"FirstTimeRun\"=dword:00000001") != std::string::npos)
            break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_NE(profile.ReadRegistry().find("\"FirstTimeRun\"=dword:00000001"), std::string::npos);
    // Without a driver neither a CaptureDevice value nor the question appears.
    EXPECT_EQ(profile.ReadRegistry().find("CaptureDevice"), std::string::npos);
    EXPECT_EQ(server.Stderr().find("Bind Webcam?"), std::string::npos);
    EXPECT_EQ(server.Stop(), 0);
}
