/*
 * Expands each palette index into three RGB bytes and compresses the result with libjpeg-turbo at
 * the given quality and 4:2:0 chroma subsampling. The result is copied out of the library's buffer
 * before that buffer is freed.
 */
#include "site/pictures/jpeg_writer.h"

#include <turbojpeg.h>

#include <memory>

std::vector<uint8_t> EncodeJpeg(const PixelCanvas& canvas, int quality)
{
    std::vector<uint8_t> rgb;
    rgb.reserve(canvas.pixels().size() * 3);
    for (uint8_t index : canvas.pixels()) {
        Rgb colour = canvas.palette()[index];
        rgb.insert(rgb.end(), {colour.r, colour.g, colour.b});
    }
    // The deleter calls tjDestroy on every return path.
    std::unique_ptr<void, int (*)(tjhandle)> encoder(tjInitCompress(), tjDestroy);
    if (!encoder)
        return {};
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Pitch 0 tells turbojpeg the rows are tightly packed at width × 3 bytes.
    if (tjCompress2(encoder.get(), rgb.data(), canvas.width(), 0, canvas.height(), TJPF_RGB, &jpeg, &size, TJSAMP_420,
                    quality, 0) != 0) {
        tjFree(jpeg);
        return {};
    }
    std::vector<uint8_t> out(jpeg, jpeg + size);
    tjFree(jpeg);
    return out;
}
