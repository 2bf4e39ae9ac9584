/*
 * Owns the camera side of the desktop window: the capture drivers found at construction, the
 * preview dialog, and a WebcamPublisher that exists only from the first Start. AttachMenu adds a
 * checkable item per driver and refreshes the menu each time it opens. UpdateMenu takes every
 * enable and check state from DescribeCameraMenu. Commands are ignored until the publisher exists,
 * and HideWithFrame and ShowWithFrame carry the preview along when the main window goes to the
 * tray.
 */
#include "shell/window/camera/desktop_camera.h"

#include "settings/camera_settings.h"
#include "shell/window/camera/camera_controls_dialog.h"
#include "shell/window/camera/preview_dialog.h"
#include "shell/window/camera/webcam_settings_dialog.h"
#include "webcam/camera_menu.h"

#include <QAction>
#include <QMenu>

DesktopCamera::DesktopCamera(EventLoop& loop, QWidget* frame, const SettingsStore& settings)
    : frame_(frame),
      loop_(loop),
      drivers_(CaptureDrivers::Find()),
      preview_(std::make_unique<PreviewDialog>(frame, settings))
{
}

DesktopCamera::~DesktopCamera()
{
    camera_.reset();  // disconnects while the window it draws on is still there
}

void DesktopCamera::AttachMenu(QMenu* menu, const std::map<Command, QAction*>& actions)
{
    menu_ = menu;
    actions_ = actions;
    // actions must hold each of the six camera commands used by UpdateMenu, because at() throws
    // std::out_of_range for a missing one.
    actions_.at(Command::CameraShow)->setCheckable(true);
    for (int number = 0; number < int(drivers_.count()); ++number) {
        QString name = QString::fromStdString(drivers_.Description(number).value_or(std::string()));
        // Ampersands are doubled so a driver description shows literally rather than as a
        // mnemonic. A driver with no description gets an empty item.
        auto* item = menu->addAction(name.replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setCheckable(true);
        // Queued, as the main menu's commands: a connect may show a message.
        QObject::connect(
            item, &QAction::triggered, item, [this, number] { RunDriverItem(number); }, Qt::QueuedConnection);
        driverItems_.push_back(item);
    }
    // Refreshed on every opening, so enable and check states follow changes made elsewhere.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this] { UpdateMenu(); });
    UpdateMenu();
}

void DesktopCamera::UpdateMenu()
{
    if (!menu_)
        return;
    // The publisher pointer is null before Start, and DescribeCameraMenu receives it as such.
    const CameraMenuState state = DescribeCameraMenu(drivers_.count(), camera());
    menu_->setEnabled(state.popupEnabled);
    menu_->menuAction()->setEnabled(state.popupEnabled);
    const std::pair<Command, CameraMenuItem> items[] = {
        {Command::CameraBasicSettings, state.basicSettings},
        {Command::CameraShow, state.show},
        {Command::CameraDisable, state.disable},
        {Command::CameraSource, state.source},
        {Command::CameraFormat, state.format},
        {Command::CameraDisplay, state.display},
    };
    for (const auto& [command, item] : items) {
        QAction* action = actions_.at(command);
        action->setEnabled(item.enabled);
        // Only checkable actions take a check state; CameraShow was made checkable in AttachMenu.
        if (action->isCheckable())
            action->setChecked(item.checked);
    }
    // Only the item numbered checkedDriver is checked. A number outside the items, such as -1,
    // clears them all.
    for (int number = 0; number < int(driverItems_.size()); ++number)
        driverItems_[size_t(number)]->setChecked(number == state.checkedDriver);
}

void DesktopCamera::Start()
{
    // Created once. It is built with references to the preview and drivers, and attached to the
    // preview so the preview's questions act on it.
    if (!camera_) {
        camera_.emplace(loop_, *preview_, drivers_);
        preview_->AttachCamera(&*camera_);
    }
    camera_->Start();
    UpdateMenu();
}

// A driver chosen when no camera was started in this run (none at the
// first run, or No to its question) brings the webcam publisher up first,
// so that the pictures have their folder.
void DesktopCamera::SelectDriver(int number)
{
    // Selecting -1 before a start does not create the publisher; it only refreshes the menu.
    if (!camera_ && number >= 0)
        Start();
    if (camera_)
        camera_->SelectDriver(number);
    UpdateMenu();
}

void DesktopCamera::RunDriverItem(int number)
{
    // The driver is connected only when DriverOfCommand accepts the matching command number.
    if (DriverOfCommand(kFirstDriverCommand + number))
        SelectDriver(number);
}

void DesktopCamera::RunCommand(Command command)
{
    // Before the first Start, every camera command is ignored, Show included.
    if (!camera_)
        return;
    switch (command) {
    case Command::CameraBasicSettings:
        RunBasicSettings();
        break;
    case Command::CameraShow:
        // Show toggles the preview against its current visibility.
        camera_->Show(!camera_->previewVisible());
        break;
    case Command::CameraDisable:
        camera_->Disable();
        break;
    case Command::CameraSource:
        RunControlsDialog(ControlGroup::Source);
        break;
    case Command::CameraFormat:
        ChangeFormat();
        break;
    case Command::CameraDisplay:
        RunControlsDialog(ControlGroup::Display);
        break;
    default:
        break;
    }
    // Refreshed after each command, so check marks follow the new state.
    UpdateMenu();
}

void DesktopCamera::RunBasicSettings()
{
    // The dialog opens with the stored frequency, cycle and quality settings.
    WebcamSettingsDialog dialog({LoadCameraFrequency(), LoadCameraCycles(), LoadCompressionQuality()}, frame_);
    // camera_ is checked again after the modal run, and nothing is applied on Cancel.
    if (dialog.exec() != QDialog::Accepted || !camera_)
        return;
    const CamSettingsValues& values = dialog.values();
    camera_->ApplyBasicSettings(values.frequency, values.cycles, values.quality);
}

void DesktopCamera::RunControlsDialog(ControlGroup group)
{
    // The preview is shown first, so the dialog parented to it has a visible owner.
    camera_->Show(true);
    CameraControlsDialog dialog(*camera_, group, preview_.get());
    dialog.exec();
}

// The preview then sits at the main window's top-left corner.
void DesktopCamera::ChangeFormat()
{
    camera_->ChangeFormat();
    preview_->move(frame_->frameGeometry().topLeft());
}

void DesktopCamera::HideWithFrame()
{
    // The flag is cleared in ShowWithFrame, so a second show without a hide does not bring the
    // preview back.
    previewBeforeTray_ = preview_->isVisible();
    if (previewBeforeTray_)
        preview_->ShowPreview(false);
}

void DesktopCamera::ShowWithFrame()
{
    if (previewBeforeTray_)
        preview_->ShowPreview(true);
    previewBeforeTray_ = false;
}
