/*
 * Encodes a canvas as a single-image GIF89a file. The output holds the header and screen size, a
 * global colour table padded to a power of two, an optional graphic control extension that marks
 * colour 0 as transparent, one image descriptor covering the whole canvas, and the LZW data.
 * CompressLzw keys its dictionary on a prefix code plus the next pixel and hands each
 * variable-width code to CodePacker, which packs the codes least significant bit first. EncodeGif
 * cuts the packed bytes into length-prefixed sub-blocks.
 */
#include "site/pictures/gif_writer.h"

#include <map>
#include <utility>

namespace {

// GIF codes are at most 12 bits wide.
constexpr int kMaxCodes = 4096;

// Little-endian 16-bit value, as GIF stores sizes.
void PutWord(std::vector<uint8_t>& out, int value)
{
    out.push_back(uint8_t(value & 0xFF));
    out.push_back(uint8_t((value >> 8) & 0xFF));
}

// Bits of the colour table's size: 2^(bits) entries, at least 2.
int TableBits(size_t colours)
{
    // 8 colours give 3 bits, 5 give 3, and 1 or 2 give 1.
    int bits = 1;
    while ((size_t(1) << bits) < colours)
        ++bits;
    return bits;
}

// Variable-length codes packed least significant bit first.
class CodePacker {
public:
    // Writing code 5 at 3 bits and then code 4 at 3 bits leaves accumulator 37 with 6 bits held.
    // Fewer than 8 bits remain held after each call, so a 12-bit code never overflows the 32 bits.
    void Put(int code, int size)
    {
        accumulator_ |= uint32_t(code) << held_;
        held_ += size;
        while (held_ >= 8) {
            bytes_.push_back(uint8_t(accumulator_ & 0xFF));
            accumulator_ >>= 8;
            held_ -= 8;
        }
    }
    // Pads the last partial byte with zero bits. The packer is left empty.
    std::vector<uint8_t> Finish()
    {
        if (held_ > 0)
            bytes_.push_back(uint8_t(accumulator_ & 0xFF));
        return std::move(bytes_);
    }

private:
    std::vector<uint8_t> bytes_;
    uint32_t accumulator_ = 0;
    int held_ = 0;
};

// pixels must not be empty. Codes below clear stand for pixel values, and new entries start at end
// + 1. With minCodeSize 3, clear is 8, end is 9, the first new code is 10 and codes start 4 bits
// wide.
std::vector<uint8_t> CompressLzw(const std::vector<uint8_t>& pixels, int minCodeSize)
{
    const int clear = 1 << minCodeSize, end = clear + 1;
    std::map<std::pair<int, uint8_t>, int> table;
    int next = end + 1, codeSize = minCodeSize + 1;
    CodePacker packer;
    packer.Put(clear, codeSize);

    int prefix = pixels.front();
    for (size_t i = 1; i < pixels.size(); ++i) {
        auto found = table.find({prefix, pixels[i]});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        packer.Put(prefix, codeSize);
        if (next < kMaxCodes) {
            // With 4-bit codes, adding code 16 makes next 17, which is over 16, so the width
            // becomes 5.
            table[{prefix, pixels[i]}] = next++;
            // The decoder adds its entry one code later: widen once the
            // code just made no longer fits.
            if (next > (1 << codeSize) && codeSize < 12)
                ++codeSize;
        } else {
            // Once all 4096 codes are used, a clear code at the current width resets the
            // dictionary and the width on both sides.
            packer.Put(clear, codeSize);
            table.clear();
            next = end + 1;
            codeSize = minCodeSize + 1;
        }
        prefix = pixels[i];
    }
    // Flushes the run still pending at the end of the pixels.
    packer.Put(prefix, codeSize);
    // Reading the last code gave the decoder one more entry.
    if (next == (1 << codeSize) && codeSize < 12)
        ++codeSize;
    packer.Put(end, codeSize);
    return packer.Finish();
}

}  // namespace

std::vector<uint8_t> EncodeGif(const PixelCanvas& canvas, Background background)
{
    const std::vector<Rgb>& palette = canvas.palette();
    const int bits = TableBits(palette.size());
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    PutWord(out, canvas.width());
    PutWord(out, canvas.height());
    // The low three bits store the table size as 2^(bits-1+1) entries.
    out.push_back(uint8_t(0x80 | 0x70 | (bits - 1)));  // global table, 8-bit colour resolution
    out.push_back(0);                                  // background colour
    out.push_back(0);                                  // square pixels
    // Entries past the palette are padded with black.
    for (size_t i = 0; i < (size_t(1) << bits); ++i) {
        Rgb colour = i < palette.size() ? palette[i] : Rgb{};
        out.insert(out.end(), {colour.r, colour.g, colour.b});
    }
    // A graphic control extension with only the transparency flag set, no delay, and colour 0 as
    // the transparent index.
    if (background == Background::Transparent)
        out.insert(out.end(), {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00});

    out.push_back(0x2C);
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, canvas.width());
    PutWord(out, canvas.height());
    out.push_back(0);  // no local table, not interlaced

    // A GIF LZW minimum code size is at least 2, so a 2-colour table still uses 2.
    const int minCodeSize = bits < 2 ? 2 : bits;
    out.push_back(uint8_t(minCodeSize));
    std::vector<uint8_t> data = CompressLzw(canvas.pixels(), minCodeSize);
    // Each sub-block holds at most 255 bytes after its length byte. 600 bytes become blocks of
    // 255, 255 and 90.
    for (size_t at = 0; at < data.size(); at += 255) {
        size_t length = std::min<size_t>(255, data.size() - at);
        out.push_back(uint8_t(length));
        out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + length));
    }
    // The zero-length block ends the image data.
    out.push_back(0);     // end of the image data
    out.push_back(0x3B);  // trailer
    return out;
}
