// The 32x32 frames of the cat that chases the visitor's pointer: two per
// direction of walk, five for standing still (sit, wash, scratch twice,
// yawn), two for sleeping, two for waking, and an icon of its face.
#pragma once

#include "site/pictures/pixel_canvas.h"

#include <string_view>

// `name` is a frame's file name without ".gif" ("E00", "SLEEP01", "ICON").
// An unknown name gives an empty canvas.
PixelCanvas DrawCatFrame(std::string_view name);
// The face alone, in at most 16 colours, for the site's icon.
PixelCanvas DrawCatFace();
