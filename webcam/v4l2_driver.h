// Video4Linux2 capture devices: the ones under a folder (/dev) that can
// capture video by streaming, and a connected device that streams into
// mmap buffers, in YUYV or Motion-JPEG at the largest size up to 640x480.
#pragma once

#include "support/unique_fd.h"
#include "webcam/capture_driver.h"
#include "webcam/frame_decode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct V4l2Device {
    std::string path;         // e.g. /dev/video0
    std::string description;  // the card name
};

inline constexpr FrameSize kLargestDefaultSize{640, 480};

// The capture devices under `folder` in the order of their numbers
// (video0, video1, ..., video10), at most `limit` of them.
std::vector<V4l2Device> FindV4l2Devices(const std::string& folder, size_t limit);

class V4l2Driver : public CaptureDriver {
public:
    // Opens and starts streaming; nothing when the device cannot be opened
    // or is busy (errno tells why). A device whose formats are all unknown
    // to us connects, and its grabs answer Unsupported.
    static std::unique_ptr<V4l2Driver> Connect(const std::string& path);
    ~V4l2Driver() override;

    FrameSize Size() const override { return size_; }
    DriverCaps Caps() const override { return caps_; }
    std::vector<FrameFormat> Formats() const override;
    FrameFormat Format() const override { return {pixelFormat_, size_}; }
    bool SetFormat(const FrameFormat& format) override;
    GrabStatus Grab(DibImage& frame, int timeoutMs) override;
    std::vector<DriverControl> Controls(ControlGroup group) const override;
    bool SetControl(uint32_t id, int32_t value) override;

    uint32_t pixelFormat() const { return pixelFormat_; }

private:
    struct Buffer {
        void* start = nullptr;
        size_t length = 0;
    };

    explicit V4l2Driver(UniqueFd fd) : fd_(std::move(fd)) {}
    bool ChooseFormat();
    // Asks the device for the format; true when what it answers is one we
    // can decode (kept either way).
    bool RequestFormat(const FrameFormat& format);
    bool StartStreaming();
    void StopStreaming();
    DriverCaps ReadCaps() const;
    // Dequeues one filled buffer: its index, -1 when none is ready, -2 when
    // the device is gone.
    int Dequeue(uint32_t& bytesUsed);
    bool Requeue(int index);
    bool Convert(const Buffer& buffer, uint32_t bytesUsed, DibImage& frame);

    UniqueFd fd_;
    std::vector<Buffer> buffers_;
    bool streaming_ = false;
    uint32_t pixelFormat_ = 0;
    size_t bytesPerLine_ = 0;
    FrameSize size_;
    DriverCaps caps_;
    MjpegDecoder mjpeg_;
};
