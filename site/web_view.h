// The site configuration: root folder, exposed folders, runnable scripts and
// the switches that govern access to them. One object for the program's life.
#pragma once

#include <cstdint>

class WebView {
public:
    // Reads every value with its default, writing missing ones back.
    WebView();

    uint32_t MaxPostBytes() const { return maxPostSizeMb_ * 1048576u; }
    bool EverythingIsPasswordProtected() const { return everythingIsPasswordProtected_; }

private:
    uint32_t maxPostSizeMb_ = 4;
    bool everythingIsPasswordProtected_ = false;
};
