#include "webcam/virtual_driver.h"

#include "site/pictures/pixel_canvas.h"

#include <cstdio>

namespace {

enum Colour : uint8_t { kBlack, kWhite, kYellow, kCyan, kGreen, kMagenta, kRed, kBlue, kGrey };

const std::vector<Rgb> kPalette = {
    {0, 0, 0},     {255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
    {255, 0, 255}, {255, 0, 0},     {0, 0, 255},   {96, 96, 96},
};
constexpr uint8_t kBars[] = {kWhite, kYellow, kCyan, kGreen, kMagenta, kRed, kBlue, kGrey};
constexpr int kBarCount = sizeof kBars;

std::string ClockText(time_t when)
{
    tm local{};
    ::localtime_r(&when, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

void DrawBars(PixelCanvas& canvas, unsigned number)
{
    const int barWidth = canvas.width() / kBarCount;
    const int shift = static_cast<int>(number * 16 % static_cast<unsigned>(canvas.width()));
    for (int bar = 0; bar <= kBarCount; ++bar)
        canvas.FillRect(bar * barWidth - shift % barWidth, 0, barWidth, canvas.height(),
                        kBars[(bar + shift / barWidth) % kBarCount]);
}

void DrawLabels(PixelCanvas& canvas, unsigned number, time_t when)
{
    const int band = canvas.height() / 4;
    canvas.FillRect(0, (canvas.height() - band) / 2, canvas.width(), band, kBlack);
    const std::string clock = ClockText(when);
    const int scale = canvas.width() / 80;
    canvas.Text((canvas.width() - PixelCanvas::TextWidth(clock, scale)) / 2, (canvas.height() - 7 * scale) / 2, clock,
                kWhite, scale);
    canvas.Text(8, 8, "VIRTUAL TEST CAMERA", kBlack, 2);
    // A box that crosses the picture once a minute.
    const int box = canvas.height() / 10;
    const int x = static_cast<int>(number % 60) * (canvas.width() - box) / 59;
    canvas.FillRect(x, canvas.height() - box - 8, box, box, kBlack);
}

void CopyToDib(const PixelCanvas& canvas, DibImage& frame)
{
    frame.Resize(canvas.width(), canvas.height());
    const std::vector<Rgb>& palette = canvas.palette();
    for (int y = 0; y < canvas.height(); ++y) {
        uint8_t* out = frame.TopRow(y);
        for (int x = 0; x < canvas.width(); ++x) {
            const Rgb& colour = palette[canvas.At(x, y)];
            *out++ = colour.b;
            *out++ = colour.g;
            *out++ = colour.r;
        }
    }
}

}  // namespace

void DrawTestPattern(DibImage& frame, unsigned number, time_t when)
{
    PixelCanvas canvas(VirtualDriver::kSize.width, VirtualDriver::kSize.height, kPalette);
    DrawBars(canvas, number);
    DrawLabels(canvas, number, when);
    CopyToDib(canvas, frame);
}

VirtualDriver::VirtualDriver(Clock clock)
    : clock_(clock ? std::move(clock) : Clock([] { return std::time(nullptr); }))
{
}

GrabStatus VirtualDriver::Grab(DibImage& frame, int)
{
    DrawTestPattern(frame, frameNumber_++, clock_());
    return GrabStatus::Ok;
}
