// "Video Format": the picture formats and sizes the connected camera
// offers, one of which is chosen. The driver cannot change its format
// while a capture runs, so the dialog waits for that capture to end.
#pragma once

#include "webcam/capture_driver.h"

#include <QDialog>

class WebcamPublisher;
class QComboBox;

// "YUYV 640 x 480": the device's pixel format (its four letters; "RGB" for
// the virtual camera) and size.
QString FormatLabel(const FrameFormat& format);

class FormatDialog : public QDialog {
    Q_OBJECT
public:
    FormatDialog(WebcamPublisher& camera, QWidget* parent = nullptr);

    // Another format is in use since the dialog opened.
    bool changed() const { return changed_; }
    void accept() override;

private:
    void Fill();

    WebcamPublisher& camera_;
    QComboBox* formats_ = nullptr;
    std::vector<FrameFormat> offered_;
    bool changed_ = false;
};
