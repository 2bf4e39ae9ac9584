// The camera without a display: captures and publishes like the desktop,
// with no preview to show (it only remembers whether one would be shown)
// and messages printed to stderr.
#pragma once

#include "webcam/capture_drivers.h"
#include "webcam/preview_window.h"
#include "webcam/webcam_publisher.h"

#include <optional>

class EventLoop;

class HeadlessCamera : public PreviewWindow {
public:
    explicit HeadlessCamera(EventLoop& loop) : loop_(loop) {}

    // The driver list, taken on first use.
    const CaptureDrivers& drivers();
    // Creates the webcam publisher once, then brings the camera up.
    void Start();
    void SelectDriver(int number);

    // PreviewWindow
    void ShowPreview(bool shown) override { shown_ = shown; }
    bool IsPreviewVisible() const override { return shown_; }
    void SetPictureSize(FrameSize) override {}
    void ShowFrame(const DibImage&) override {}
    void ShowMessage(std::string_view text) override;
    // There is no dialog to choose another format.
    bool RunFormatDialog() override { return false; }

private:
    EventLoop& loop_;
    std::optional<CaptureDrivers> drivers_;
    std::optional<WebcamPublisher> camera_;
    bool shown_ = false;
};
