// The camera of the desktop program: the capture drivers found at start,
// the "Camera Preview" window and the webcam publisher, created when the
// camera is first started or a driver first chosen in this run, and the
// "&Camera" menu's commands, driver items and enable and check rules.
#pragma once

#include "shell/window/main_menu.h"
#include "webcam/capture_drivers.h"
#include "webcam/webcam_publisher.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

class PreviewDialog;
class EventLoop;
class SettingsStore;
class QAction;
class QMenu;
class QWidget;

class DesktopCamera {
public:
    // `settings`: the server's, for the preview window's remembered answers.
    DesktopCamera(EventLoop& loop, QWidget* frame, const SettingsStore& settings);
    ~DesktopCamera();
    DesktopCamera(const DesktopCamera&) = delete;
    DesktopCamera& operator=(const DesktopCamera&) = delete;

    size_t driverCount() const { return drivers_.count(); }
    // Adds an item per driver to the menu (greyed as a whole without one),
    // and keeps the camera's items up to date whenever it opens.
    void AttachMenu(QMenu* menu, const std::map<Command, QAction*>& actions);
    void UpdateMenu();

    // Creates the webcam publisher (once) and brings the camera up from the
    // settings.
    void Start();
    // Connects driver `number` (-1: none), starting the camera first when
    // it was not started in this run.
    void SelectDriver(int number);
    // A camera command, nothing before the camera was started in this run;
    // or a driver item's, which connects its driver.
    void RunCommand(Command command);
    void RunDriverItem(int number);

    // The main window going to the tray takes the preview with it, and
    // brings it back if it was showing.
    void HideWithFrame();
    void ShowWithFrame();

    // Null until started.
    WebcamPublisher* camera() { return camera_ ? &*camera_ : nullptr; }
    PreviewDialog& preview() { return *preview_; }
    const std::vector<QAction*>& driverItems() const { return driverItems_; }

private:
    void RunBasicSettings();
    void RunControlsDialog(ControlGroup group);
    void ChangeFormat();

    QWidget* frame_;
    EventLoop& loop_;
    CaptureDrivers drivers_;
    std::unique_ptr<PreviewDialog> preview_;  // outlives the webcam publisher, which draws on it
    std::optional<WebcamPublisher> camera_;
    QMenu* menu_ = nullptr;
    std::map<Command, QAction*> actions_;
    std::vector<QAction*> driverItems_;
    bool previewBeforeTray_ = false;
};
