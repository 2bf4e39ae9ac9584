/*
 * Writes and reads 24-bit uncompressed BMP files: a 14-byte file header, a 40-byte info header
 * with every field little-endian, then the pixels. DibImage keeps its rows bottom-up with 4-byte
 * padding, so encoding appends the pixel block unchanged. Decoding checks the headers, then copies
 * bottom-up files in one block and reorders top-down files through TopRow.
 */
#include "support/dib_file.h"

#include <cstring>
#include <string_view>

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;
constexpr size_t kHeaderBytes = kFileHeaderBytes + kInfoHeaderBytes;
// Larger pictures than any camera delivers are refused rather than allocated.
constexpr int kMaxSide = 16384;

void Put16(std::string& out, uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>(value >> 8));
}

void Put32(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// Callers keep at + 4 within bytes; the header size check covers every offset read here, the last
// of which ends at byte 34.
uint32_t Get32(std::string_view bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

uint16_t Get16(std::string_view bytes, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

}  // namespace

void DibImage::Resize(int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
    // Rows are padded to a multiple of four bytes, so width 5 needs 15 bytes and is stored in 16.
    pixels.resize(RowBytes(width) * static_cast<size_t>(height));
}

std::string DibFileHeader(const DibImage& image)
{
    const uint32_t pixelBytes = static_cast<uint32_t>(image.pixels.size());
    std::string out;
    out.reserve(kHeaderBytes);
    out.append("BM");
    // This is the total file size: a 2 by 2 picture has 8-byte rows and 16 pixel bytes, so the
    // file is 70 bytes.
    Put32(out, static_cast<uint32_t>(kHeaderBytes) + pixelBytes);
    Put32(out, 0);
    // The pixels start right after both headers, at byte 54.
    Put32(out, static_cast<uint32_t>(kHeaderBytes));
    Put32(out, static_cast<uint32_t>(kInfoHeaderBytes));
    Put32(out, static_cast<uint32_t>(image.width));
    Put32(out, static_cast<uint32_t>(image.height));  // positive: bottom row first
    Put16(out, 1);                                    // planes
    Put16(out, 24);                                   // bits per pixel
    Put32(out, 0);                                    // no compression
    Put32(out, pixelBytes);
    Put32(out, 2835);  // 72 dots per inch
    Put32(out, 2835);
    // No palette colours are used or marked important.
    Put32(out, 0);
    Put32(out, 0);
    return out;
}

std::string EncodeDibFile(const DibImage& image)
{
    std::string out = DibFileHeader(image);
    out.append(reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size());
    return out;
}

std::optional<DibImage> DecodeDibFile(std::string_view bytes)
{
    if (bytes.size() < kHeaderBytes || bytes.substr(0, 2) != "BM")
        return std::nullopt;
    const uint32_t offset = Get32(bytes, 10);
    // A longer info header is accepted; only its first 40 bytes are read, and the offset still
    // locates the pixels.
    const uint32_t infoBytes = Get32(bytes, 14);
    const int32_t width = static_cast<int32_t>(Get32(bytes, 18));
    const int32_t height = static_cast<int32_t>(Get32(bytes, 22));
    if (infoBytes < kInfoHeaderBytes || Get16(bytes, 28) != 24 || Get32(bytes, 30) != 0)
        return std::nullopt;
    const bool topDown = height < 0;
    const int32_t rows = topDown ? -height : height;
    // A negative height marks a top-down file. The side limit bounds the allocation at 16384 rows
    // of 49152 bytes.
    if (width <= 0 || width > kMaxSide || rows <= 0 || rows > kMaxSide)
        return std::nullopt;
    DibImage image;
    image.Resize(width, rows);
    const size_t rowBytes = image.rowBytes();
    // Testing offset first keeps the subtraction from wrapping.
    if (offset > bytes.size() || bytes.size() - offset < rowBytes * static_cast<size_t>(rows))
        return std::nullopt;
    if (!topDown) {
        std::memcpy(image.pixels.data(), bytes.data() + offset, image.pixels.size());
        return image;
    }
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(image.TopRow(y), bytes.data() + offset + rowBytes * static_cast<size_t>(y), rowBytes);
    return image;
}
