// A small indexed-colour canvas with the few drawing steps the starter
// site's pictures need. Colour 0 is the transparent background.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

struct Point {
    int x = 0, y = 0;
};

class PixelCanvas {
public:
    PixelCanvas(int width, int height, std::vector<Rgb> palette);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<Rgb>& palette() const { return palette_; }
    uint8_t At(int x, int y) const { return pixels_[size_t(y * width_ + x)]; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }

    void Set(int x, int y, uint8_t colour);  // outside the canvas: ignored
    void FillRect(int x, int y, int w, int h, uint8_t colour);
    void FillEllipse(int cx, int cy, int rx, int ry, uint8_t colour);
    // A line `thickness` pixels wide (a square pen).
    void Line(Point from, Point to, uint8_t colour, int thickness = 1);
    void FillPolygon(const std::vector<Point>& corners, uint8_t colour);
    // Upper-case letters, digits and a few signs in a 5x7 font, each pixel
    // drawn as a `scale` square; one blank column between letters.
    void Text(int x, int y, std::string_view text, uint8_t colour, int scale = 1);
    static int TextWidth(std::string_view text, int scale = 1);
    // Mirror image left to right.
    PixelCanvas Mirrored() const;
    // Every pixel of colour `from` becomes `to`.
    void Recolour(uint8_t from, uint8_t to);

private:
    int width_;
    int height_;
    std::vector<Rgb> palette_;
    std::vector<uint8_t> pixels_;
};
