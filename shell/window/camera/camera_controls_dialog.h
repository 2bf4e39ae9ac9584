// "Video Source" and "Video Display": the connected camera's settings of
// one group (a slider with its number box, a switch or a list each), put
// to the device as they change. Cancel puts back the values the dialog
// opened with; "Restore Defaults" the device's own defaults.
#pragma once

#include "webcam/capture_driver.h"

#include <QDialog>

#include <functional>
#include <vector>

class WebcamPublisher;

class CameraControlsDialog : public QDialog {
    Q_OBJECT
public:
    CameraControlsDialog(WebcamPublisher& camera, ControlGroup group, QWidget* parent = nullptr);

    void reject() override;

private:
    struct Row {
        DriverControl opened;               // as the dialog found it
        std::function<void(int32_t)> show;  // puts a value into the row's controls
    };

    QWidget* CreateEditor(const DriverControl& control, size_t index);
    // Puts the value to the device; the row shows what the device then holds.
    void Change(size_t index, int32_t value);
    void RestoreDefaults();

    WebcamPublisher& camera_;
    ControlGroup group_;
    std::vector<Row> rows_;
};
