// Device-independent bitmaps: 24-bit pixels in the file's own layout
// (blue, green, red; the bottom row first; rows padded to 4 bytes), so a
// frame kept this way is written as a header plus one block, and the JPEG
// compressor reads the same block without a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct DibImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // RowBytes(width) * height

    static size_t RowBytes(int width) { return (static_cast<size_t>(width) * 3 + 3) & ~size_t(3); }
    size_t rowBytes() const { return RowBytes(width); }
    // Makes room for a picture of that size (contents unspecified).
    void Resize(int newWidth, int newHeight);
    // The row `y` counted from the top of the picture.
    uint8_t* TopRow(int y) { return pixels.data() + rowBytes() * static_cast<size_t>(height - 1 - y); }
    const uint8_t* TopRow(int y) const { return pixels.data() + rowBytes() * static_cast<size_t>(height - 1 - y); }
};

// The file's headers, which the pixels follow as they stand.
std::string DibFileHeader(const DibImage& image);
// The whole file: headers and pixels.
std::string EncodeDibFile(const DibImage& image);
// Reads a 24-bit uncompressed bitmap (bottom-up or top-down); nothing for
// any other kind or a damaged file.
std::optional<DibImage> DecodeDibFile(std::string_view bytes);
