// Head elements every page the programs generate carries: file names on
// Linux are UTF-8 bytes, so the pages are UTF-8 too, and they are laid out
// for the width of the screen they are read on.
#pragma once

#include <string_view>

inline constexpr std::string_view kUtf8Meta = "<meta charset=\"utf-8\">";
inline constexpr std::string_view kViewportMeta =
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";
