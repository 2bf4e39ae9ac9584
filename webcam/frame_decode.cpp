/*
 * Turns packed YUYV rows into BGR pixels with fixed-point BT.601 arithmetic, each four input bytes
 * giving two pixels that share one chroma pair, and hands Motion-JPEG to a TurboJPEG decompressor
 * that writes BGR rows bottom-up straight into the bitmap's buffer. Both resize `out` before
 * filling it and report failure rather than read past their input.
 */
#include "webcam/frame_decode.h"

#include <turbojpeg.h>

#include <algorithm>

namespace {

uint8_t Clamp(int value)
{
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// One pixel from its luma and the pair's chroma terms, written B, G, R.
void PutPixel(uint8_t* out, int y, int redTerm, int greenTerm, int blueTerm)
{
    // The factor 298/256 stretches studio-range luma and the added 128 rounds the later shift:
    // with zero chroma, y=16 gives 128>>8 = 0 and y=235 gives 65390>>8 = 255.
    const int luma = 298 * (y - 16) + 128;
    out[0] = Clamp((luma + blueTerm) >> 8);
    out[1] = Clamp((luma + greenTerm) >> 8);
    out[2] = Clamp((luma + redTerm) >> 8);
}

}  // namespace

bool YuyvToDib(std::span<const uint8_t> bytes, int width, int height, size_t bytesPerLine, DibImage& out)
{
    // The last row needs only its width*2 bytes, not a whole stride; for 640x480 with a 1280-byte
    // stride that is 1280*479 + 1280 = 614400 bytes. Odd widths are refused because pixels come in
    // pairs.
    if (width <= 0 || height <= 0 || width % 2 != 0 || bytesPerLine < static_cast<size_t>(width) * 2 ||
        bytes.size() < bytesPerLine * static_cast<size_t>(height - 1) + static_cast<size_t>(width) * 2)
        return false;
    out.Resize(width, height);
    for (int row = 0; row < height; ++row) {
        const uint8_t* in = bytes.data() + bytesPerLine * static_cast<size_t>(row);
        uint8_t* pixel = out.TopRow(row);
        for (int x = 0; x < width; x += 2, in += 4, pixel += 6) {
            // Bytes come as Y0 U Y1 V; the chroma is centred on zero before the terms are formed.
            const int u = in[1] - 128;
            const int v = in[3] - 128;
            const int redTerm = 409 * v;
            const int greenTerm = -100 * u - 208 * v;
            const int blueTerm = 516 * u;
            PutPixel(pixel, in[0], redTerm, greenTerm, blueTerm);
            PutPixel(pixel + 3, in[2], redTerm, greenTerm, blueTerm);
        }
    }
    return true;
}

MjpegDecoder::MjpegDecoder() : decompressor_(tjInitDecompress()) {}

MjpegDecoder::~MjpegDecoder()
{
    if (decompressor_)
        tjDestroy(decompressor_);
}

bool MjpegDecoder::Decode(std::span<const uint8_t> jpeg, DibImage& out)
{
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (!decompressor_ ||
        tjDecompressHeader3(decompressor_, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width, &height,
                            &subsampling, &colourspace) != 0 ||
        width <= 0 || height <= 0)
        return false;
    // The bitmap must have its final size first, since the decompressor writes into its pixels
    // with its row pitch.
    out.Resize(width, height);
    // Cameras often end their pictures with a few stray bytes: a warning,
    // not a failure.
    return tjDecompress2(decompressor_, jpeg.data(), static_cast<unsigned long>(jpeg.size()), out.pixels.data(), width,
                         static_cast<int>(out.rowBytes()), height, TJPF_BGR, TJFLAG_BOTTOMUP | TJFLAG_FASTDCT) == 0 ||
           tjGetErrorCode(decompressor_) == TJERR_WARNING;
}
