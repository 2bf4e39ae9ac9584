#include "site/pictures/ico_writer.h"

namespace {

constexpr int kSide = 32;
constexpr int kColours = 16;
constexpr int kColourRowBytes = kSide / 2;  // 4 bits a pixel, already a multiple of 4
constexpr int kMaskRowBytes = kSide / 8;    // 1 bit a pixel, already a multiple of 4

void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

}  // namespace

std::vector<uint8_t> EncodeIcon16(const PixelCanvas& canvas)
{
    constexpr uint32_t kHeaderBytes = 40;
    constexpr uint32_t kImageBytes = kHeaderBytes + kColours * 4 + kSide * kColourRowBytes + kSide * kMaskRowBytes;
    std::vector<uint8_t> out;
    // Directory: reserved, type 1 (icon), one image.
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, 1);
    // The image's entry: size, colours, planes, bits a pixel, bytes, offset.
    out.insert(out.end(), {uint8_t(kSide), uint8_t(kSide), uint8_t(kColours), 0});
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, kImageBytes);
    Put32(out, 6 + 16);

    // The bitmap's header; its height counts the colour rows and the mask rows.
    Put32(out, kHeaderBytes);
    Put32(out, kSide);
    Put32(out, kSide * 2);
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, 0);  // uncompressed
    Put32(out, kSide * (kColourRowBytes + kMaskRowBytes));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, kColours);
    Put32(out, 0);
    for (int i = 0; i < kColours; ++i) {
        Rgb colour = size_t(i) < canvas.palette().size() ? canvas.palette()[size_t(i)] : Rgb{};
        out.insert(out.end(), {colour.b, colour.g, colour.r, 0});
    }
    // Rows run bottom up. Transparent pixels are black in the colour rows
    // and set in the mask.
    for (int y = kSide - 1; y >= 0; --y)
        for (int x = 0; x < kSide; x += 2)
            out.push_back(uint8_t((canvas.At(x, y) << 4) | canvas.At(x + 1, y)));
    for (int y = kSide - 1; y >= 0; --y)
        for (int x = 0; x < kSide; x += 8) {
            uint8_t bits = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (canvas.At(x + bit, y) == 0)
                    bits = uint8_t(bits | (0x80 >> bit));
            out.push_back(bits);
        }
    return out;
}
