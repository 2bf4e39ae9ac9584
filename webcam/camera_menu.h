// The "&Camera" menu's rules, apart from any window: which items are
// enabled and checked, and which driver a driver item's command names.
#pragma once

#include <cstddef>
#include <optional>

class WebcamPublisher;

inline constexpr int kFirstDriverCommand = 35000;
// Driver items beyond this one are not acted on.
inline constexpr int kLastAcceptedDriverCommand = 35010;

struct CameraMenuItem {
    bool enabled = false;
    bool checked = false;
};

struct CameraMenuState {
    bool popupEnabled = false;  // greyed as a whole while no driver exists
    CameraMenuItem basicSettings, show, disable, source, format, display;
    int checkedDriver = -1;  // every driver item is enabled; this one checked
};

// `camera` is null until the camera has been started in this run.
CameraMenuState DescribeCameraMenu(size_t driverCount, const WebcamPublisher* camera);
// The driver number of a driver item's command; nothing for other commands.
std::optional<int> DriverOfCommand(int command);
