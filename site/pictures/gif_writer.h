// GIF89a files (one image, global colour table, LZW-compressed), with
// colour 0 transparent when asked.
#pragma once

#include "site/pictures/pixel_canvas.h"

#include <cstdint>
#include <vector>

enum class Background { Opaque, Transparent };

std::vector<uint8_t> EncodeGif(const PixelCanvas& canvas, Background background);
