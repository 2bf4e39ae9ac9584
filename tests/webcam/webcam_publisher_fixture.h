// What the webcam publisher's tests share: a profile with the starter site,
// a window that records what it was asked, and a loop turned until the
// capture in progress has come back.
#pragma once

#include "settings/camera_settings.h"
#include "settings/server_settings.h"
#include "site/starter_site.h"
#include "support/event_loop.h"
#include "tests/temp_profile.h"
#include "tests/text_files.h"
#include "webcam/frame_decode.h"
#include "webcam/preview_window.h"
#include "webcam/webcam_publisher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

class RecordingWindow : public PreviewWindow {
public:
    void ShowPreview(bool isShown) override { shown = isShown; }
    bool IsPreviewVisible() const override { return shown; }
    void SetPictureSize(FrameSize size) override { pictureSize = size; }
    void ShowFrame(const DibImage&) override { ++framesShown; }
    void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
    bool RunFormatDialog() override
    {
        ++formatDialogs;
        return false;
    }

    bool shown = false;
    FrameSize pictureSize;
    int framesShown = 0;
    int formatDialogs = 0;
    std::vector<std::string> messages;
};

class WebcamPublisherFixture : public ::testing::Test {
protected:
    WebcamPublisherFixture()
    {
        EXPECT_EQ(CreateSiteTree(root.string()), std::nullopt);
        ServerRegistry().PutEntry("WorkingFolder", root.string());
    }

    // One capture, the loop turned until it has been published.
    static void Tick(WebcamPublisher& camera, EventLoop& loop)
    {
        camera.CaptureTick();
        for (int turn = 0; turn < 500 && camera.busy(); ++turn)
            loop.RunOnce(10);
        ASSERT_FALSE(camera.busy());
    }

    std::string Picture(std::string_view name) const { return ReadText(root / "Webcam" / name); }
    std::string Placeholder() const { return ReadText(root / "Images" / "NoWebcam.jpg"); }

    // The size of the JPEG picture, or 0x0 when it is none.
    static FrameSize JpegSize(const std::string& bytes)
    {
        MjpegDecoder decoder;
        DibImage image;
        if (!decoder.Decode({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, image))
            return {};
        return {image.width, image.height};
    }

    // Files whose names start with "." (the temporaries) in the picture folder.
    size_t HiddenFiles() const
    {
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(root / "Webcam"))
            count += entry.path().filename().string().starts_with(".");
        return count;
    }

    static uint32_t Stored(std::string_view name)
    {
        uint32_t value = 0xDEADBEEF;
        ServerRegistry().GetEntry(name, value);
        return value;
    }

    TempProfile profile;
    std::filesystem::path root = std::filesystem::path(profile.home) / "My WebPages";
    EventLoop loop;
    RecordingWindow window;
};
