/*
 * Runs grabs and picture writing on one worker thread so the event loop never waits on the device.
 * Submit hands the worker a job and its callback, Work runs RunCapture on the job, and the result
 * is posted back through the EventLoop. RunCapture grabs a frame, writes it into temporary files
 * first as a bitmap and then as a JPEG, and times each stage.
 */
#include "webcam/capture_worker.h"

#include "support/event_loop.h"
#include "support/file_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

namespace {

constexpr mode_t kPictureMode = 0644;

int64_t NowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Writes the pieces to a new file at `path`; on failure nothing is left there.
bool WriteTemporary(const std::string& path, std::string_view first, std::string_view second = {})
{
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kPictureMode));
    bool written = file && WriteAll(file.get(), first) && WriteAll(file.get(), second);
    // An error reported by close counts as a failed write, and any failure removes the partial
    // file.
    if (file && ::close(file.release()) != 0)
        written = false;
    if (!written)
        ::unlink(path.c_str());
    return written;
}

}  // namespace

CaptureResult RunCapture(CaptureJob job, JpegEncoder& converter, int grabTimeoutMs)
{
    CaptureResult result;
    // The job's frame buffer is filled in place and returned with the result.
    result.frame = std::move(job.frame);
    int64_t start = NowUs();
    result.status = job.driver->Grab(result.frame, grabTimeoutMs);
    int64_t grabbed = NowUs();
    result.grabUs = grabbed - start;
    // Without a frame, no file is written.
    if (result.status != GrabStatus::Ok)
        return result;

    const DibImage& frame = result.frame;
    std::string_view pixels(reinterpret_cast<const char*>(frame.pixels.data()), frame.pixels.size());
    result.bitmapSaved = WriteTemporary(job.bitmapTemporary, DibFileHeader(frame), pixels);
    int64_t saved = NowUs();
    result.bitmapUs = saved - grabbed;
    if (!result.bitmapSaved)
        return result;

    // The JPEG comes from the pixels in memory, the very ones just written
    // as the bitmap: reading the file back would only cost time.
    converter.SetQuality(job.quality);
    std::string jpeg;
    result.jpegWritten = converter.Compress(frame, jpeg) && WriteTemporary(job.jpegTemporary, jpeg);
    result.jpegUs = NowUs() - saved;
    return result;
}

CaptureWorker::CaptureWorker(EventLoop& loop, int grabTimeoutMs)
    : loop_(loop), grabTimeoutMs_(grabTimeoutMs), thread_([this] { Work(); })
{
}

CaptureWorker::~CaptureWorker()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void CaptureWorker::Submit(CaptureJob job, Done done)
{
    {
        std::lock_guard lock(mutex_);
        // pending_ holds a single job, so emplace replaces a job the worker has not yet taken, and
        // that job's done is never called.
        pending_.emplace(std::move(job), std::move(done));
    }
    wake_.notify_one();
}

void CaptureWorker::Work()
{
    for (;;) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || pending_; });
        // Stopping takes precedence over a pending job, which is then dropped.
        if (stopping_)
            return;
        auto [job, done] = std::move(*pending_);
        pending_.reset();
        // The lock is released before the capture so that Submit is not held up for the length of
        // a grab.
        lock.unlock();

        auto result = std::make_shared<CaptureResult>(RunCapture(std::move(job), converter_, grabTimeoutMs_));
        std::weak_ptr<bool> alive = alive_;
        loop_.Post([alive, done = std::move(done), result]() mutable {
            // Once the worker is destroyed, alive_ is gone with it, so a result still queued on
            // the loop is dropped instead of delivered.
            if (alive.lock())
                done(std::move(*result));
        });
    }
}
