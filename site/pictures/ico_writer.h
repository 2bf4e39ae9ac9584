// Windows icon files holding one 32x32 image with 16 colours.
#pragma once

#include "site/pictures/pixel_canvas.h"

#include <cstdint>
#include <vector>

// The canvas must be 32x32 with at most 16 colours; colour 0 is transparent.
std::vector<uint8_t> EncodeIcon16(const PixelCanvas& canvas);
