/*
 * Runs the webcam on the event loop thread: a driver is connected from the command line or the
 * stored choice, and a periodic timer then hands one capture at a time to the worker. When a
 * capture's result comes back, the temporary bitmap and JPEG are renamed over the published
 * "cap.bmp" and the next file of the rotation. Each connect or disconnect bumps a generation
 * counter, so a result from an earlier driver is dropped. Captures only begin once Start has set
 * the picture folder. The frame buffer passes back and forth between jobs as the spare.
 */
#include "webcam/webcam_publisher.h"

#include "settings/camera_settings.h"
#include "settings/server_settings.h"
#include "site/starter_site.h"
#include "support/files.h"
#include "webcam/capture_drivers.h"
#include "webcam/preview_window.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

// Names a file of the rotation, for example 3 gives "3.jpg"; sixteen bytes hold any int plus the
// extension.
std::string PictureName(uint32_t number)
{
    char name[16];
    std::snprintf(name, sizeof name, "%d.jpg", static_cast<int>(number));
    return name;
}

}  // namespace

WebcamPublisher::WebcamPublisher(EventLoop& loop, PreviewWindow& window, const CaptureDrivers& drivers,
                                 int grabTimeoutMs)
    : loop_(loop), window_(window), drivers_(drivers), worker_(loop, grabTimeoutMs)
{
}

WebcamPublisher::~WebcamPublisher()
{
    Disconnect();
}

void WebcamPublisher::Start()
{
    // Connecting shows the preview, so the stored choice is taken first.
    const bool shown = LoadPreviewShown();
    // The command line's driver serves this run only and is never stored.
    const std::optional<uint32_t>& chosen = CommandLineOverrides().captureDevice;
    const std::optional<uint32_t> stored = Find(ServerRegistry(), setting::kCaptureDevice);
    if (chosen || stored) {
        // The command-line driver goes through ConnectDriver so nothing is saved, while the stored
        // one goes through SelectDriver, which stores no device if it fails to connect.
        if (chosen)
            ConnectDriver(static_cast<int>(*chosen));
        else
            SelectDriver(static_cast<int>(*stored));
        if (connected())
            Show(shown);
    } else {
        Show(false);
    }

    // Until this is set, CaptureTick returns at once, so the timer started by the connect above
    // writes nothing.
    pictureFolder_ = JoinPath(RunWorkingFolder(), site_folder::kWebcam) + "/";
    bitmapPath_ = pictureFolder_ + "cap.bmp";
    // Hidden names, one set per process: they are renamed over the
    // published files once complete.
    const std::string suffix = "." + std::to_string(::getpid()) + ".tmp";
    // Both temporaries sit in the same folder as the published files, so the rename in Publish
    // stays within one directory.
    bitmapTemporary_ = pictureFolder_ + ".cap.bmp" + suffix;
    jpegTemporary_ = pictureFolder_ + ".cap.jpg" + suffix;
}

void WebcamPublisher::SelectDriver(int number)
{
    // Also covers -1 while nothing is connected, which then stores nothing.
    if (number == driverNumber_)
        return;
    if (number == -1) {
        Disconnect();
        Save(ServerRegistry(), setting::kCaptureDevice, kNoCaptureDevice);
        return;
    }
    ConnectDriver(number);
    Save(ServerRegistry(), setting::kCaptureDevice, connected() ? static_cast<uint32_t>(number) : kNoCaptureDevice);
}

void WebcamPublisher::ConnectDriver(int number)
{
    // Disconnecting first cancels the old timer, so StartTimer below creates a fresh one.
    if (connected())
        Disconnect();
    std::unique_ptr<CaptureDriver> driver = drivers_.Connect(number);
    if (!driver) {
        window_.ShowMessage(kErrorOpeningDriver);
        return;
    }
    driver_ = std::move(driver);
    // A capture still running for the previous driver now carries a stale generation.
    ++generation_;
    unsupportedReported_ = false;
    // Whenever a driver connects, at start-up or from the menu.
    frequency_ = LoadCameraFrequency();
    cycles_ = LoadCameraCycles();
    quality_ = LoadCompressionQuality();
    StartTimer();
    driverNumber_ = number;
    window_.SetPictureSize(driver_->Size());
    Show(true);
}

void WebcamPublisher::Disconnect()
{
    // A capture still running keeps its own reference and ends on its
    // thread; its result is then dropped.
    driver_.reset();
    driverNumber_ = -1;
    ++generation_;
    if (timer_) {
        loop_.CancelTimer(timer_);
        timer_ = 0;
    }
}

void WebcamPublisher::StartTimer()
{
    // The guard keeps a second periodic timer from being added.
    if (!timer_)
        timer_ = loop_.AddTimer(
            kCaptureIntervalMs, [this] { CaptureTick(); }, EventLoop::Repeat::Periodic);
}

void WebcamPublisher::Show(bool shown)
{
    window_.ShowPreview(shown);
    Save(ServerRegistry(), setting::kCaptureDeviceShow, shown);
}

bool WebcamPublisher::previewVisible() const
{
    return window_.IsPreviewVisible();
}

void WebcamPublisher::Disable()
{
    if (connected())
        SelectDriver(-1);
    Show(false);
    ResetWebcamImages();
}

void WebcamPublisher::ChangeFormat()
{
    Show(true);
    // After a dialog that returns true, an unusable format is reported once more.
    if (window_.RunFormatDialog())
        unsupportedReported_ = false;
    if (driver_)
        window_.SetPictureSize(driver_->Size());
}

std::vector<FrameFormat> WebcamPublisher::formats() const
{
    // Empty while the worker holds the driver, matching ApplyFormat's refusal.
    return driver_ && !capturing_ ? driver_->Formats() : std::vector<FrameFormat>{};
}

bool WebcamPublisher::ApplyFormat(const FrameFormat& format)
{
    // The driver belongs to the worker while a capture runs.
    if (!driver_ || capturing_)
        return false;
    // The size is read back even when this fails, since the device may have switched to another
    // format.
    bool applied = driver_->SetFormat(format);
    unsupportedReported_ = false;
    window_.SetPictureSize(driver_->Size());
    return applied;
}

std::vector<DriverControl> WebcamPublisher::controls(ControlGroup group) const
{
    return driver_ ? driver_->Controls(group) : std::vector<DriverControl>{};
}

bool WebcamPublisher::SetControl(uint32_t id, int32_t value)
{
    return driver_ && driver_->SetControl(id, value);
}

void WebcamPublisher::ApplyBasicSettings(uint32_t frequency, uint32_t cycles, uint32_t quality)
{
    SettingsStore& store = ServerRegistry();
    Save(store, setting::kCameraFrequency, frequency);
    Save(store, setting::kCameraCycles, cycles);
    Save(store, setting::kCompressionQuality, quality);
    // The placeholders are put back before the new values replace the ones in use.
    ResetWebcamImages();
    SetQuality(quality);
    SetFrequency(frequency);
    SetCycles(cycles);
}

void WebcamPublisher::SetQuality(uint32_t quality)
{
    // A quality above kMaxCompressionQuality becomes kMaxCompressionQuality.
    quality_ = std::clamp(quality, kMinCompressionQuality, kMaxCompressionQuality);
}

void WebcamPublisher::SetCycles(uint32_t cycles)
{
    cycles_ = std::clamp(cycles, kMinCameraCycles, kMaxCameraCycles);
}

void WebcamPublisher::CaptureTick()
{
    // busy_ keeps at most one capture in flight; a tick that arrives during one is skipped, not
    // queued.
    if (!connected() || busy_ || pictureFolder_.empty())
        return;
    busy_ = true;
    capturing_ = true;
    const uint32_t number = captureCount_++;
    // The count keeps rising and the name wraps: with cycles 5, capture 7 writes "2.jpg".
    std::string jpegPath = pictureFolder_ + PictureName(number % cycles_);
    // The job holds its own shared reference, so a disconnect cannot destroy the driver mid-grab.
    CaptureJob job{driver_, bitmapTemporary_, jpegTemporary_, static_cast<int>(quality_), std::move(spareFrame_)};
    // The generation is captured by value so the result can be compared with the current one.
    worker_.Submit(std::move(job), [this, generation = generation_, jpegPath](CaptureResult result) {
        OnCaptureDone(generation, jpegPath, std::move(result));
    });
}

void WebcamPublisher::OnCaptureDone(uint64_t generation, const std::string& jpegPath, CaptureResult result)
{
    // capturing_ clears before the switch so ChangeFormat can apply a format, while busy_ still
    // blocks new ticks.
    capturing_ = false;
    if (generation != generation_) {
        DiscardTemporaries();
    } else {
        switch (result.status) {
        case GrabStatus::Ok:
            Publish(jpegPath, result);
            break;
        // A stalled grab publishes nothing; the next tick tries again.
        case GrabStatus::Stalled:
            break;
        case GrabStatus::Gone:
            CameraLost();
            break;
        case GrabStatus::Unsupported:
            if (!unsupportedReported_) {
                unsupportedReported_ = true;
                window_.ShowMessage(kCannotSaveFrame);
                ChangeFormat();
            }
            break;
        }
    }
    // Taken back in every case, stale or not, for the next job to fill.
    spareFrame_ = std::move(result.frame);
    busy_ = false;
}

// Both files are complete before either is renamed; a failed conversion is
// not reported, and the next tick writes the next file of the rotation.
void WebcamPublisher::Publish(const std::string& jpegPath, const CaptureResult& result)
{
    // A temporary that cannot be renamed is removed so it does not linger.
    if (result.bitmapSaved && ::rename(bitmapTemporary_.c_str(), bitmapPath_.c_str()) != 0)
        ::unlink(bitmapTemporary_.c_str());
    if (result.jpegWritten && ::rename(jpegTemporary_.c_str(), jpegPath.c_str()) != 0)
        ::unlink(jpegTemporary_.c_str());
    // The preview shows the frame even if a rename failed.
    window_.ShowFrame(result.frame);
}

void WebcamPublisher::DiscardTemporaries()
{
    ::unlink(bitmapTemporary_.c_str());
    ::unlink(jpegTemporary_.c_str());
}

void WebcamPublisher::CameraLost()
{
    // CameraLost disconnects first, so the timer stops before the stored device is cleared and the
    // message appears.
    Disconnect();
    Save(ServerRegistry(), setting::kCaptureDevice, kNoCaptureDevice);
    Show(false);
    ResetWebcamImages();
    window_.ShowMessage(kErrorOpeningDriver);
}
