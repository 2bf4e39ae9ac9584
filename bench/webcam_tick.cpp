// The cost of one webcam capture tick (grab, bitmap, JPEG, publish), as the
// capture worker runs it, for the frames cameras deliver: the virtual test
// camera, a 640x480 YUYV camera and a 640x480 Motion-JPEG camera (their
// frames made up front from the test pattern, so no device is needed).
//
//   kx_webcam_tick [ticks] [quality]      (defaults: 100 ticks, quality 40)
//
// Prints wall and CPU time per tick (the calling thread's), split into the
// grab (with the conversion to a bitmap), writing cap.bmp and compressing and
// writing the JPEG; and, for comparison, what compressing cap.bmp read back
// from the file (rather than the frame in memory) costs.
#include "support/file_store.h"
#include "support/jpeg_encoder.h"
#include "webcam/capture_worker.h"
#include "webcam/frame_decode.h"
#include "webcam/virtual_driver.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

enum class RawFormat { Yuyv, Mjpeg };

// A camera that hands out one prepared frame, converted on every grab as
// the V4L2 driver converts what the device delivers.
class PreparedCamera : public CaptureDriver {
public:
    PreparedCamera(RawFormat format, const DibImage& picture) : format_(format)
    {
        if (format == RawFormat::Yuyv) {
            raw_ = ToYuyv(picture);
        } else {
            JpegEncoder encoder;
            encoder.SetQuality(80);
            std::string jpeg;
            encoder.Compress(picture, jpeg);
            raw_.assign(jpeg.begin(), jpeg.end());
        }
    }
    FrameSize Size() const override { return VirtualDriver::kSize; }
    DriverCaps Caps() const override { return {}; }
    std::vector<FrameFormat> Formats() const override { return {Format()}; }
    FrameFormat Format() const override { return {0, VirtualDriver::kSize}; }
    bool SetFormat(const FrameFormat& format) override { return format == Format(); }
    GrabStatus Grab(DibImage& frame, int) override
    {
        const FrameSize size = VirtualDriver::kSize;
        bool ok = format_ == RawFormat::Yuyv ? YuyvToDib(raw_, size.width, size.height, size_t(size.width) * 2, frame)
                                             : mjpeg_.Decode(raw_, frame);
        return ok ? GrabStatus::Ok : GrabStatus::Unsupported;
    }
    size_t rawBytes() const { return raw_.size(); }

private:
    static std::vector<uint8_t> ToYuyv(const DibImage& picture)
    {
        std::vector<uint8_t> out;
        out.reserve(size_t(picture.width) * size_t(picture.height) * 2);
        for (int y = 0; y < picture.height; ++y) {
            const uint8_t* row = picture.TopRow(y);
            for (int x = 0; x < picture.width; ++x) {
                const int b = row[x * 3], g = row[x * 3 + 1], r = row[x * 3 + 2];
                out.push_back(uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16));
                out.push_back(x % 2 == 0 ? uint8_t(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128)
                                         : uint8_t(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128));
            }
        }
        return out;
    }

    RawFormat format_;
    std::vector<uint8_t> raw_;
    MjpegDecoder mjpeg_;
};

double ThreadCpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    auto ms = [](timeval t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double NowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct Totals {
    double wallMs = 0, cpuMs = 0, grabMs = 0, bitmapMs = 0, jpegMs = 0;
    size_t jpegBytes = 0;
};

Totals Measure(CaptureDriver& driver, const std::string& folder, int ticks, int quality)
{
    JpegEncoder converter;
    DibImage frame;
    const std::string bitmap = folder + "/cap.bmp", jpeg = folder + "/0.jpg";
    Totals totals;
    for (int tick = -3; tick < ticks; ++tick) {  // three to warm up
        const double wall = NowMs(), cpu = ThreadCpuMs();
        CaptureJob job{std::shared_ptr<CaptureDriver>(&driver, [](CaptureDriver*) {}), folder + "/.cap.bmp.tmp",
                       folder + "/.cap.jpg.tmp", quality, std::move(frame)};
        CaptureResult result = RunCapture(std::move(job), converter, 1000);
        if (result.status != GrabStatus::Ok || !result.jpegWritten) {
            std::fprintf(stderr, "capture failed\n");
            std::exit(1);
        }
        std::rename((folder + "/.cap.bmp.tmp").c_str(), bitmap.c_str());
        std::rename((folder + "/.cap.jpg.tmp").c_str(), jpeg.c_str());
        if (tick >= 0) {
            totals.wallMs += NowMs() - wall;
            totals.cpuMs += ThreadCpuMs() - cpu;
            totals.grabMs += double(result.grabUs) / 1e3;
            totals.bitmapMs += double(result.bitmapUs) / 1e3;
            totals.jpegMs += double(result.jpegUs) / 1e3;
            totals.jpegBytes += std::filesystem::file_size(jpeg);
        }
        frame = std::move(result.frame);
    }
    return totals;
}

// Converting the bitmap file as a separate step would read it back and
// parse it before compressing.
double FromFileMs(const std::string& folder, int ticks, int quality)
{
    JpegEncoder converter;
    converter.SetQuality(quality);
    std::string jpeg;
    const double start = NowMs();
    for (int tick = 0; tick < ticks; ++tick) {
        FileRead bitmap = ReadWholeFile(folder + "/cap.bmp");
        std::optional<DibImage> image = DecodeDibFile(bitmap.text);
        if (!image || !converter.Compress(*image, jpeg))
            std::exit(1);
    }
    return (NowMs() - start) / ticks;
}

}  // namespace

int main(int argc, char** argv)
{
    const int ticks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int quality = argc > 2 ? std::atoi(argv[2]) : 40;
    char pattern[] = "/tmp/kx_webcam_tick_XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    const std::string folder = pattern;

    DibImage picture;
    DrawTestPattern(picture, 7, 0);
    VirtualDriver virtualCamera;
    PreparedCamera yuyv(RawFormat::Yuyv, picture);
    PreparedCamera mjpeg(RawFormat::Mjpeg, picture);
    struct Source {
        const char* name;
        CaptureDriver* driver;
    } sources[] = {{"virtual", &virtualCamera}, {"yuyv", &yuyv}, {"mjpeg", &mjpeg}};

    std::printf("one capture tick at %dx%d, quality %d, %d ticks each (ms per tick)\n", VirtualDriver::kSize.width,
                VirtualDriver::kSize.height, quality, ticks);
    std::printf("%-8s %8s %8s %8s %8s %8s %10s\n", "source", "wall", "cpu", "grab", "bitmap", "jpeg", "jpeg bytes");
    for (const Source& source : sources) {
        Totals t = Measure(*source.driver, folder, ticks, quality);
        std::printf("%-8s %8.2f %8.2f %8.2f %8.2f %8.2f %10zu\n", source.name, t.wallMs / ticks, t.cpuMs / ticks,
                    t.grabMs / ticks, t.bitmapMs / ticks, t.jpegMs / ticks, t.jpegBytes / size_t(ticks));
    }
    std::printf("compressing cap.bmp read back from the file instead of from memory: %.2f ms per tick\n",
                FromFileMs(folder, ticks, quality));
    std::filesystem::remove_all(folder);
    return 0;
}
