// Connects a capture driver from the settings or on request, grabs a frame
// every second while one is connected, writes it as "cap.bmp" and as the
// next JPEG of the rotation 0.jpg ... (N-1).jpg in the site's Webcam
// folder, and puts the placeholder pictures back when the camera goes off.
// Runs on the event loop thread; the captures themselves run on a worker
// (capture_worker.h). The window is reached only through PreviewWindow.
#pragma once

#include "support/event_loop.h"
#include "webcam/capture_driver.h"
#include "webcam/capture_worker.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CaptureDrivers;
class PreviewWindow;

inline constexpr std::string_view kErrorOpeningDriver = "Error opening camera driver";
inline constexpr std::string_view kCannotSaveFrame = "Unable to save this\ncolor depth\nChoose a different color depth";
inline constexpr int64_t kCaptureIntervalMs = 1000;

class WebcamPublisher {
public:
    WebcamPublisher(EventLoop& loop, PreviewWindow& window, const CaptureDrivers& drivers,
                    int grabTimeoutMs = kGrabTimeoutMs);
    ~WebcamPublisher();
    WebcamPublisher(const WebcamPublisher&) = delete;
    WebcamPublisher& operator=(const WebcamPublisher&) = delete;

    // Brings the camera up from the command line's driver, else from
    // "CaptureDevice" (nothing is connected when it is absent), and takes
    // the picture folder from the folder this run serves.
    void Start();
    // Connects driver `number`, or with -1 disconnects. The connected one
    // again does nothing; a driver that cannot be connected is reported,
    // and "CaptureDevice" becomes 0xFFFFFFFF. A driver connected takes
    // "CameraFrequency", "CameraCycles" and "CompressionQuality" as stored.
    void SelectDriver(int number);
    // Shows or hides the preview and writes "CaptureDeviceShow".
    void Show(bool shown);
    // The "Disable" command: disconnect, hide, placeholder pictures back.
    void Disable();
    // The preview shown, then the driver's format dialog and the new size.
    void ChangeFormat();
    // What the format dialog offers, and choosing one: false while no
    // driver is connected or a capture runs, or when the device answers
    // with another format (which is then in use).
    std::vector<FrameFormat> formats() const;
    FrameFormat format() const { return driver_ ? driver_->Format() : FrameFormat{}; }
    bool ApplyFormat(const FrameFormat& format);
    // True while the worker holds the driver (a format cannot change then).
    bool capturing() const { return capturing_; }
    // The settings the source or display dialog shows, and changing one;
    // nothing and false while no driver is connected.
    std::vector<DriverControl> controls(ControlGroup group) const;
    bool SetControl(uint32_t id, int32_t value);
    // The settings dialog's OK: the three values stored, the placeholder
    // pictures put back (with the new reload interval), then taken over.
    void ApplyBasicSettings(uint32_t frequency, uint32_t cycles, uint32_t quality);
    void SetQuality(uint32_t quality);
    void SetFrequency(uint32_t seconds) { frequency_ = seconds; }
    void SetCycles(uint32_t cycles);

    // One capture, as the timer runs it every second.
    void CaptureTick();

    int connectedDriver() const { return driverNumber_; }
    bool connected() const { return driver_ != nullptr; }
    bool busy() const { return busy_; }
    uint32_t captureCount() const { return captureCount_; }
    uint32_t cycles() const { return cycles_; }
    uint32_t quality() const { return quality_; }
    uint32_t frequency() const { return frequency_; }
    // Read again from the driver, for the camera menu.
    DriverCaps caps() const { return driver_ ? driver_->Caps() : DriverCaps{}; }
    bool previewVisible() const;
    const std::string& pictureFolder() const { return pictureFolder_; }

private:
    // Connects driver `number` for this run, storing nothing; a driver that
    // cannot be connected is reported.
    void ConnectDriver(int number);
    void Disconnect();
    void StartTimer();
    void OnCaptureDone(uint64_t generation, const std::string& jpegPath, CaptureResult result);
    void Publish(const std::string& jpegPath, const CaptureResult& result);
    void DiscardTemporaries();
    // The device went away: off as after a failed connect, placeholder back.
    void CameraLost();

    EventLoop& loop_;
    PreviewWindow& window_;
    const CaptureDrivers& drivers_;
    CaptureWorker worker_;
    std::string pictureFolder_;  // ends with "/"
    std::string bitmapPath_;
    std::string bitmapTemporary_;
    std::string jpegTemporary_;
    std::shared_ptr<CaptureDriver> driver_;
    int driverNumber_ = -1;
    uint32_t captureCount_ = 0;
    uint32_t quality_ = 40;
    uint32_t frequency_ = 10;
    uint32_t cycles_ = 1;
    bool busy_ = false;
    // Between handing a capture to the worker and its result coming back;
    // the busy flag lasts longer, through what the result leads to (the
    // format dialog after an unsupported picture).
    bool capturing_ = false;
    // Said once per format: a device that cannot deliver any picture we
    // can use would otherwise repeat it every second.
    bool unsupportedReported_ = false;
    // Counts connections, so a capture that ends after its driver was
    // disconnected is dropped.
    uint64_t generation_ = 0;
    EventLoop::TimerId timer_ = 0;
    DibImage spareFrame_;
};
