// One capture off the event loop thread: grab a frame, write the bitmap and
// the JPEG as temporary files in the picture folder, and hand the result
// back to the loop thread, which renames them into place. A camera that
// stalls holds up only this thread; the files visitors download are only
// ever replaced whole, by a rename.
#pragma once

#include "support/jpeg_encoder.h"
#include "webcam/capture_driver.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class EventLoop;

// How long a grab may wait for the camera before the tick gives up.
inline constexpr int kGrabTimeoutMs = 2000;

struct CaptureJob {
    std::shared_ptr<CaptureDriver> driver;  // shared: a disconnect may come mid-capture
    std::string bitmapTemporary;
    std::string jpegTemporary;
    int quality = 40;
    DibImage frame;  // a buffer to reuse
};

struct CaptureResult {
    GrabStatus status = GrabStatus::Stalled;
    bool bitmapSaved = false;
    bool jpegWritten = false;
    DibImage frame;
    // Where the time went, in microseconds.
    int64_t grabUs = 0;
    int64_t bitmapUs = 0;
    int64_t jpegUs = 0;
};

// The capture steps themselves, on whatever thread calls them.
CaptureResult RunCapture(CaptureJob job, JpegEncoder& converter, int grabTimeoutMs);

class CaptureWorker {
public:
    using Done = std::function<void(CaptureResult)>;

    explicit CaptureWorker(EventLoop& loop, int grabTimeoutMs = kGrabTimeoutMs);
    // Waits for a capture in progress to end (at most the grab timeout).
    ~CaptureWorker();
    CaptureWorker(const CaptureWorker&) = delete;
    CaptureWorker& operator=(const CaptureWorker&) = delete;

    // Runs the job; `done` is then called on the loop thread, unless the
    // worker has been destroyed by then. One job at a time.
    void Submit(CaptureJob job, Done done);

private:
    void Work();

    EventLoop& loop_;
    const int grabTimeoutMs_;
    JpegEncoder converter_;  // used on the worker thread only
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::pair<CaptureJob, Done>> pending_;  // guarded by mutex_
    bool stopping_ = false;                               // guarded by mutex_
    std::thread thread_;
};
