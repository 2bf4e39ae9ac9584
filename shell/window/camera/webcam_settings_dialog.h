// "Basic Webcam Settings": the browser's reload interval, the number of
// pictures in the rotation and the JPEG quality, as a slider with a number
// box beside it that follows the slider and, on OK, counts over it.
#pragma once

#include "webcam/cam_settings.h"

#include <QDialog>

class QLineEdit;
class QSlider;

class WebcamSettingsDialog : public QDialog {
    Q_OBJECT
public:
    WebcamSettingsDialog(const CamSettingsValues& values, QWidget* parent = nullptr);

    // What OK accepted.
    const CamSettingsValues& values() const { return values_; }
    void accept() override;

private:
    QWidget* FieldWidget(CamSettingsField field) const;

    CamSettingsValues values_;
    QLineEdit* frequency_ = nullptr;
    QLineEdit* cycles_ = nullptr;
    QSlider* slider_ = nullptr;
    QLineEdit* quality_ = nullptr;
};
