// JPEG files through libjpeg-turbo.
#pragma once

#include "site/pictures/pixel_canvas.h"

#include <cstdint>
#include <vector>

// Empty when the encoder fails.
std::vector<uint8_t> EncodeJpeg(const PixelCanvas& canvas, int quality);
