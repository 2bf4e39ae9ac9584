/*
 * Wraps one TurboJPEG compressor handle, made with the object, destroyed with it and used again
 * for each Compress. BmpToJpeg reads a bitmap file, decodes it, compresses it at the current
 * quality and writes the result through ReplaceFile.
 */
#include "support/jpeg_encoder.h"

#include "support/file_store.h"

#include <turbojpeg.h>

#include <algorithm>

// tjInitCompress can give a null handle; every Compress then fails.
JpegEncoder::JpegEncoder() : compressor_(tjInitCompress()) {}

JpegEncoder::~JpegEncoder()
{
    if (compressor_)
        tjDestroy(compressor_);
}

void JpegEncoder::SetQuality(int quality)
{
    quality_ = std::clamp(quality, kMinQuality, kMaxQuality);
}

bool JpegEncoder::Compress(const DibImage& image, std::string& jpeg)
{
    if (!compressor_ || image.width <= 0 || image.height <= 0)
        return false;
    // A null buffer lets tjCompress2 allocate the output, which tjFree releases whether or not
    // compression failed.
    unsigned char* out = nullptr;
    unsigned long outBytes = 0;
    // The bitmap's own layout goes in as it is: BGR, bottom row first.
    int failed = tjCompress2(compressor_, image.pixels.data(), image.width, static_cast<int>(image.rowBytes()),
                             image.height, TJPF_BGR, &out, &outBytes, TJSAMP_420, quality_,
                             TJFLAG_BOTTOMUP | TJFLAG_FASTDCT);
    // On failure `jpeg` keeps its old contents.
    if (!failed)
        jpeg.assign(reinterpret_cast<const char*>(out), outBytes);
    tjFree(out);
    return !failed;
}

bool JpegEncoder::BmpToJpeg(const std::string& bmpPath, const std::string& jpegPath)
{
    FileRead bitmap = ReadWholeFile(bmpPath);
    if (bitmap.status != ReadStatus::Ok)
        return false;
    std::optional<DibImage> image = DecodeDibFile(bitmap.text);
    std::string jpeg;
    return image && Compress(*image, jpeg) && ReplaceFile(jpegPath, jpeg, 0644).has_value();
}
