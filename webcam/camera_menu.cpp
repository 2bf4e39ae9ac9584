/*
 * Works out the camera menu's item states from the driver count and the started camera, and maps a
 * driver item's command back to its driver number.
 */
#include "webcam/camera_menu.h"

#include "webcam/webcam_publisher.h"

CameraMenuState DescribeCameraMenu(size_t driverCount, const WebcamPublisher* camera)
{
    CameraMenuState state;
    state.popupEnabled = driverCount > 0;
    // Without a connected camera, only the popup itself can be enabled.
    if (!camera || !camera->connected())
        return state;
    const DriverCaps caps = camera->caps();
    state.basicSettings.enabled = true;
    state.show = {true, camera->previewVisible()};
    state.disable.enabled = true;
    state.source.enabled = caps.hasSourceDialog;
    state.format.enabled = caps.hasFormatDialog;
    state.display.enabled = caps.hasDisplayDialog;
    state.checkedDriver = camera->connectedDriver();
    return state;
}

std::optional<int> DriverOfCommand(int command)
{
    // Command 35000 gives driver 0 and 35010 gives driver 10; 35011 and above give nothing.
    if (command < kFirstDriverCommand || command > kLastAcceptedDriverCommand)
        return std::nullopt;
    return command - kFirstDriverCommand;
}
