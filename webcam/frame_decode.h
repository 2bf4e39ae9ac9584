// Camera frames into bitmaps: packed YUYV 4:2:2 by table-free integer
// arithmetic (ITU-R BT.601, studio range), Motion-JPEG by libjpeg-turbo
// decoding straight into the bitmap's layout, so a frame is decoded once.
#pragma once

#include "support/dib_file.h"

#include <cstddef>
#include <cstdint>
#include <span>

// False when `bytes` is too short for the picture.
bool YuyvToDib(std::span<const uint8_t> bytes, int width, int height, size_t bytesPerLine, DibImage& out);

class MjpegDecoder {
public:
    MjpegDecoder();
    ~MjpegDecoder();
    MjpegDecoder(const MjpegDecoder&) = delete;
    MjpegDecoder& operator=(const MjpegDecoder&) = delete;

    // False for data that is not a whole JPEG picture.
    bool Decode(std::span<const uint8_t> jpeg, DibImage& out);

private:
    void* decompressor_;  // tjhandle
};
