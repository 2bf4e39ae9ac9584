/*
 * Draws the test camera's frames: an indexed-colour canvas gets scrolling bars, a black band with
 * the clock, a title and a travelling box, then is expanded to BGR through a palette adjusted by
 * brightness and contrast. VirtualDriver keeps the size, a frame counter and the settings; each
 * Grab draws a new frame at once, and SetFormat and SetControl accept only the listed sizes and
 * ranges.
 */
#include "webcam/virtual_driver.h"

#include "site/pictures/pixel_canvas.h"

#include <algorithm>
#include <cstdio>

namespace {

enum Colour : uint8_t { kBlack, kWhite, kYellow, kCyan, kGreen, kMagenta, kRed, kBlue, kGrey };

const std::vector<Rgb> kPalette = {
    {0, 0, 0},     {255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
    {255, 0, 255}, {255, 0, 0},     {0, 0, 255},   {96, 96, 96},
};
constexpr uint8_t kBars[] = {kWhite, kYellow, kCyan, kGreen, kMagenta, kRed, kBlue, kGrey};
constexpr int kBarCount = sizeof kBars;
constexpr FrameSize kSizes[] = {VirtualDriver::kSize, {320, 240}, {160, 120}};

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
    // The bars move 16 pixels per frame and wrap at the picture's width: at 640 wide the bars are
    // 80 wide, and frame 7 shifts by 112, so the first bar starts at -32 in yellow. One bar more
    // than the count is drawn to fill the gap the shift leaves on the right.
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
    // The clock's scale follows the width, 8 at 640 and 2 at 160, and it is centred taking 7*scale
    // as its height.
    const int scale = canvas.width() / 80;
    canvas.Text((canvas.width() - PixelCanvas::TextWidth(clock, scale)) / 2, (canvas.height() - 7 * scale) / 2, clock,
                kWhite, scale);
    canvas.Text(8, 8, "VIRTUAL TEST CAMERA", kBlack, std::max(1, canvas.width() / 320));
    // A box that crosses the picture once a minute.
    const int box = canvas.height() / 10;
    // The box moves over 59 steps of width minus box: frame 0 at the left edge, frame 59 against
    // the right edge.
    const int x = static_cast<int>(number % 60) * (canvas.width() - box) / 59;
    canvas.FillRect(x, canvas.height() - box - 8, box, box, kBlack);
}

// The settings act on the palette, so they cost nothing per pixel.
std::vector<Rgb> AdjustedPalette(const std::vector<Rgb>& palette, PatternLook look)
{
    std::vector<Rgb> adjusted;
    auto level = [&look](uint8_t value) {
        // Contrast scales the distance from mid-grey and brightness shifts the result: 255 with
        // contrast 64 and brightness 128 gives 127*64/128 + 128 = 191.
        int scaled = (int(value) - 128) * look.contrast / 128 + 128 + (look.brightness - 128);
        return uint8_t(std::clamp(scaled, 0, 255));
    };
    for (const Rgb& colour : palette)
        adjusted.push_back({level(colour.r), level(colour.g), level(colour.b)});
    return adjusted;
}

void CopyToDib(const PixelCanvas& canvas, PatternLook look, DibImage& frame)
{
    frame.Resize(canvas.width(), canvas.height());
    const std::vector<Rgb> palette = AdjustedPalette(canvas.palette(), look);
    for (int y = 0; y < canvas.height(); ++y) {
        uint8_t* out = frame.TopRow(y);
        for (int x = 0; x < canvas.width(); ++x) {
            // The canvas holds palette indices, one per pixel.
            const Rgb& colour = palette[canvas.At(x, y)];
            *out++ = colour.b;
            *out++ = colour.g;
            *out++ = colour.r;
        }
    }
}

}  // namespace

void DrawTestPattern(DibImage& frame, unsigned number, time_t when, FrameSize size, PatternLook look)
{
    PixelCanvas canvas(size.width, size.height, kPalette);
    // Frozen motion draws frame 0's bars and box while the clock still shows `when`.
    if (!look.moving)
        number = 0;
    DrawBars(canvas, number);
    DrawLabels(canvas, number, when);
    CopyToDib(canvas, look, frame);
}

// An empty clock is replaced by the system time.
VirtualDriver::VirtualDriver(Clock clock) : clock_(clock ? std::move(clock) : Clock([] { return std::time(nullptr); }))
{
}

std::vector<FrameFormat> VirtualDriver::Formats() const
{
    std::vector<FrameFormat> formats;
    for (FrameSize size : kSizes)
        formats.push_back({0, size});
    return formats;
}

bool VirtualDriver::SetFormat(const FrameFormat& format)
{
    // Only pixel format 0 and the three sizes in kSizes are accepted.
    if (format.pixelFormat != 0 || std::find(std::begin(kSizes), std::end(kSizes), format.size) == std::end(kSizes))
        return false;
    size_ = format.size;
    return true;
}

GrabStatus VirtualDriver::Grab(DibImage& frame, int)
{
    // The counter advances with each grab; the timeout is unused because drawing never waits.
    DrawTestPattern(frame, frameNumber_++, clock_(), size_, {brightness_, contrast_, moving_});
    return GrabStatus::Ok;
}

std::vector<DriverControl> VirtualDriver::Controls(ControlGroup group) const
{
    if (group == ControlGroup::Source)
        return {{kMovingControl, "Moving Pattern", ControlKind::Boolean, 0, 1, 1, 1, moving_ ? 1 : 0, {}}};
    return {{kBrightnessControl, "Brightness", ControlKind::Integer, 0, 255, 1, 128, brightness_, {}},
            {kContrastControl, "Contrast", ControlKind::Integer, 0, 255, 1, 128, contrast_, {}}};
}

bool VirtualDriver::SetControl(uint32_t id, int32_t value)
{
    // The moving control takes 0 or 1, the others 0 to 255; an unknown id with a value in range
    // still fails at the switch.
    const bool inRange = id == kMovingControl ? value == 0 || value == 1 : value >= 0 && value <= 255;
    if (!inRange)
        return false;
    switch (id) {
    case kBrightnessControl:
        brightness_ = value;
        return true;
    case kContrastControl:
        contrast_ = value;
        return true;
    case kMovingControl:
        moving_ = value != 0;
        return true;
    default:
        return false;
    }
}
