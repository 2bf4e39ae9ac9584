/*
 * Implements the indexed canvas, storing one palette index per pixel in row-major order. Every
 * drawing routine ends in Set, which drops pixels outside the canvas, so shapes may run past the
 * edges. Text looks letters up in a small built-in bitmap font.
 */
#include "site/pictures/pixel_canvas.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

struct Glyph {
    char letter;
    std::array<uint8_t, 7> rows;  // five bits a row, the leftmost column in bit 4
};

constexpr Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x1B, 0x11}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'z', {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}}, {' ', {0, 0, 0, 0, 0, 0, 0}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}}, {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
};

// A linear search. It returns null for characters that have no glyph in kFont.
const Glyph* FindGlyph(char letter)
{
    for (const Glyph& glyph : kFont)
        if (glyph.letter == letter)
            return &glyph;
    return nullptr;
}

}  // namespace

// Every pixel starts at colour 0, the transparent background.
PixelCanvas::PixelCanvas(int width, int height, std::vector<Rgb> palette)
    : width_(width), height_(height), palette_(std::move(palette)), pixels_(size_t(width * height), 0)
{
}

// This is the only place drawing writes pixels, so all clipping happens here.
void PixelCanvas::Set(int x, int y, uint8_t colour)
{
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
        pixels_[size_t(y * width_ + x)] = colour;
}

// A zero or negative width or height draws nothing.
void PixelCanvas::FillRect(int x, int y, int w, int h, uint8_t colour)
{
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column)
            Set(column, row, colour);
}

// With radius 1, a corner pixel gives (1/1.5)² × 2 ≈ 0.89, so a full 3x3 square is filled. With
// radius 2, the corner (2,2) gives 1.28 and is left out, while (2,1) gives 0.8 and is kept. Radii
// of 0 give a single pixel.
void PixelCanvas::FillEllipse(int cx, int cy, int rx, int ry, uint8_t colour)
{
    // A pixel belongs when its centre lies inside the ellipse grown by half
    // a pixel, which keeps small circles round.
    double a = rx + 0.5, b = ry + 0.5;
    for (int y = cy - ry; y <= cy + ry; ++y)
        for (int x = cx - rx; x <= cx + rx; ++x) {
            double dx = (x - cx) / a, dy = (y - cy) / b;
            if (dx * dx + dy * dy <= 1.0)
                Set(x, y, colour);
        }
}

// Bresenham's error-term walk works in every direction and includes both endpoints. Each step
// stamps a thickness-sized square shifted (thickness-1)/2 up and left, so even widths lean right
// and down: width 4 at x covers x-1..x+2.
void PixelCanvas::Line(Point from, Point to, uint8_t colour, int thickness)
{
    int dx = std::abs(to.x - from.x), dy = -std::abs(to.y - from.y);
    int sx = from.x < to.x ? 1 : -1, sy = from.y < to.y ? 1 : -1;
    int error = dx + dy;
    Point at = from;
    for (;;) {
        FillRect(at.x - (thickness - 1) / 2, at.y - (thickness - 1) / 2, thickness, thickness, colour);
        if (at.x == to.x && at.y == to.y)
            break;
        int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            at.x += sx;
        }
        if (twice <= dx) {
            error += dx;
            at.y += sy;
        }
    }
}

// Only rows 0 to height-1 are scanned. An edge counts only when its ends lie on opposite sides of
// the row centre, so horizontal edges are skipped and a shared corner is counted once. For the
// triangle (6,13),(14,6),(14,20) at row 13, the crossings are 6 and 14, which fills x 6..14.
void PixelCanvas::FillPolygon(const std::vector<Point>& corners, uint8_t colour)
{
    // Even-odd scan lines through the pixel centres.
    for (int y = 0; y < height_; ++y) {
        std::vector<double> crossings;
        double centre = y + 0.5;
        for (size_t i = 0; i < corners.size(); ++i) {
            Point a = corners[i], b = corners[(i + 1) % corners.size()];
            if ((a.y + 0.5 <= centre) != (b.y + 0.5 <= centre))
                crossings.push_back(a.x + (centre - a.y - 0.5) * (b.x - a.x) / double(b.y - a.y));
        }
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2)
            for (int x = int(crossings[i] + 0.5); x <= int(crossings[i + 1] + 0.5); ++x)
                Set(x, y, colour);
    }
}

// The pen advances 6 × scale even for a character with no glyph, so that character leaves a blank
// gap.
void PixelCanvas::Text(int x, int y, std::string_view text, uint8_t colour, int scale)
{
    for (char letter : text) {
        if (const Glyph* glyph = FindGlyph(letter))
            for (int row = 0; row < 7; ++row)
                for (int column = 0; column < 5; ++column)
                    if (glyph->rows[size_t(row)] & (0x10 >> column))
                        FillRect(x + column * scale, y + row * scale, scale, scale, colour);
        x += 6 * scale;
    }
}

// Drops the blank column after the last letter. "NO WEBCAM" at scale 3 is 9 × 18 − 3 = 159 pixels.
int PixelCanvas::TextWidth(std::string_view text, int scale)
{
    return text.empty() ? 0 : int(text.size()) * 6 * scale - scale;
}

// The copy gets the same palette, so the indices keep their meaning.
PixelCanvas PixelCanvas::Mirrored() const
{
    PixelCanvas mirror(width_, height_, palette_);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            mirror.Set(width_ - 1 - x, y, At(x, y));
    return mirror;
}

void PixelCanvas::Recolour(uint8_t from, uint8_t to)
{
    std::replace(pixels_.begin(), pixels_.end(), from, to);
}
