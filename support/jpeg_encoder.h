// The bitmap-to-JPEG converter (libjpeg-turbo's TurboJPEG API). One object
// holds one compressor; use it from one thread at a time.
#pragma once

#include "support/dib_file.h"

#include <string>

class JpegEncoder {
public:
    static constexpr int kMinQuality = 10;
    static constexpr int kMaxQuality = 100;

    JpegEncoder();
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // Taken into kMinQuality..kMaxQuality.
    void SetQuality(int quality);
    int quality() const { return quality_; }

    // Reads a 24-bit bitmap file and writes it as a JPEG file.
    bool BmpToJpeg(const std::string& bmpPath, const std::string& jpegPath);
    // The JPEG of a picture already in memory (4:2:0, baseline).
    bool Compress(const DibImage& image, std::string& jpeg);

private:
    void* compressor_;  // tjhandle
    int quality_ = 75;
};
