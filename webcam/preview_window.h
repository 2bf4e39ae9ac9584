// What the webcam publisher asks of its window: the desktop's "Camera
// Preview" implements it with Qt; without a display it only remembers
// whether it would be shown and prints the messages.
#pragma once

#include "webcam/capture_driver.h"

#include <string_view>

class PreviewWindow {
public:
    virtual ~PreviewWindow() = default;

    // Shown: live picture on, the window restored and shown. Hidden: live
    // picture off, the window minimised and hidden.
    virtual void ShowPreview(bool shown) = 0;
    virtual bool IsPreviewVisible() const = 0;
    // The connected driver's picture size; the window holds the picture
    // plus its caption.
    virtual void SetPictureSize(FrameSize size) = 0;
    // The frame just published.
    virtual void ShowFrame(const DibImage& frame) = 0;
    // A message box with the program's title as caption and an OK button.
    virtual void ShowMessage(std::string_view text) = 0;
    // The driver's format dialog; true when another format was chosen.
    virtual bool RunFormatDialog() = 0;
};
