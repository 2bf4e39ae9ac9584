/*
 * Builds the main window from these parts: the hit list in the centre, actions and menus from the
 * menu table, a status bar with the status text and uptime, and an animated tray icon. Every menu
 * command reaches RunCommand through a queued connection and is dispatched there, with the
 * camera's commands passed on to the camera. Closing never destroys the window and minimizing is
 * not left alone: either may hide the window to the tray after asking, and closing otherwise ends
 * the program through the operator interface.
 */
#include "shell/window/server_window.h"

#include "desktop/qt_text.h"
#include "desktop/tray_icon.h"
#include "desktop/xdg_open_run.h"
#include "server/core/server_document.h"
#include "server/core/statistics_viewer.h"
#include "settings/server_settings.h"
#include "shell/window/about_box.h"
#include "shell/window/camera/desktop_camera.h"
#include "shell/window/dialogs/ip_blocking_dialog.h"
#include "shell/window/dialogs/password_database_dialog.h"
#include "shell/window/dialogs/web_view_dialog.h"
#include "shell/window/help_pages.h"
#include "shell/window/remind_question.h"
#include "shell/window/tray_frames.h"
#include "shell/window/uptime_text.h"
#include "site/web_view.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QUrl>
#include <QWindow>

#include <ctime>

namespace {

constexpr int kUptimeIntervalMs = 5000;
constexpr int kAnimationIntervalMs = 100;
constexpr int kUptimePaneWidth = 160;
const char* const kTrayQuestion = QT_TRANSLATE_NOOP(
    "ServerWindow", "Would you like to hide the application and run it in the system tray?");
const char* const kTrayTip = QT_TRANSLATE_NOOP("ServerWindow", "My WebServer");

}  // namespace

ServerWindow::ServerWindow(ServerDocument& document, OperatorInterface& ui, const SettingsStore& settings)
    : document_(document),
      ui_(ui),
      settings_(settings),
      camera_(std::make_unique<DesktopCamera>(document.loop(), this, settings))
{
    // The order of the steps matters. Actions must exist before CreateMenus adds them, and the
    // camera, created above, is handed its menu together with those actions.
    hitList_ = CreateHitListView(document_.hitRecords(), settings_, this);
    setCentralWidget(hitList_.view);
    CreateActions();
    CreateMenus();
    CreateStatusBar();
    CreateTrayIcon();
    RestorePlacement();
}

ServerWindow::~ServerWindow() = default;

void ServerWindow::CreateActions()
{
    for (const MenuEntry& entry : MainMenuEntries()) {
        auto* action = new QAction(tr(entry.text), this);
        QString prompt = tr(entry.prompt);
        // The part of the prompt before the line break is the status tip and the rest is the
        // tooltip. "Show or hide the status bar\nToggle StatusBar" gives the tooltip "Toggle
        // StatusBar". A prompt without a line break sets no tooltip.
        action->setStatusTip(prompt.section(QLatin1Char('\n'), 0, 0));
        if (prompt.contains(QLatin1Char('\n')))
            action->setToolTip(prompt.section(QLatin1Char('\n'), 1));
        Command command = entry.command;
        // Queued: a command that opens a dialog must not hold up whoever
        // triggered it (a screen reader's call waits for its answer).
        connect(
            action, &QAction::triggered, this, [this, command] { RunCommand(command); }, Qt::QueuedConnection);
        // Each command keeps its single action here, looked up by command for the menus, the
        // camera and the Status Bar toggle.
        actions_[command] = action;
    }
    QAction* statusBarToggle = actions_[Command::StatusBar];
    statusBarToggle->setCheckable(true);
    // Starts checked to match the status bar, which is visible at start.
    statusBarToggle->setChecked(true);
}

void ServerWindow::CreateMenus()
{
    QMenu* menu = nullptr;
    QMenu* cameraMenu = nullptr;
    QString title;
    for (const MenuEntry& entry : MainMenuEntries()) {
        // A new menu starts whenever the title differs from the previous entry's, which is why a
        // menu's entries must be adjacent in the table.
        if (!menu || title != QString::fromUtf8(entry.menu)) {
            title = QString::fromUtf8(entry.menu);
            menu = menuBar()->addMenu(tr(entry.menu));
            // Every menu, not only Tools, refreshes whether Statistics is enabled just before it
            // opens.
            connect(menu, &QMenu::aboutToShow, this,
                    [this] { actions_[Command::Statistics]->setEnabled(document_.StatisticsEnabled()); });
        }
        menu->addAction(actions_[entry.command]);
        if (entry.command == Command::CameraDisplay)
            cameraMenu = menu;
        if (entry.separatorAfter)
            menu->addSeparator();
    }
    camera_->AttachMenu(cameraMenu, actions_);
}

void ServerWindow::CreateStatusBar()
{
    statusText_ = new QLabel;
    statusText_->setAccessibleName(tr("Server status"));
    uptime_ = new QLabel;
    uptime_->setAccessibleName(tr("Uptime"));
    // Wide enough for the longest expected uptime text, and never less than 160 pixels.
    uptime_->setMinimumWidth(std::max(kUptimePaneWidth, uptime_->fontMetrics().horizontalAdvance(
                                                            QStringLiteral("Serving the world for: 999d 99h 99m"))));
    statusBar()->addWidget(statusText_, 1);
    statusBar()->addPermanentWidget(uptime_);
    UpdateUptime();
    connect(&uptimeTimer_, &QTimer::timeout, this, &ServerWindow::UpdateUptime);
    uptimeTimer_.start(kUptimeIntervalMs);
}

void ServerWindow::CreateTrayIcon()
{
    for (int index = 0; index < kTrayFrameCount; ++index)
        frames_.push_back(GlobeFrameIcon(index));
    setWindowIcon(frames_[0]);
    tray_ = new TrayIcon(
        frames_[0], tr(kTrayTip), [this] { ShowFromTray(); }, [this] { ui_.EndProgram(0); }, this);
    connect(&animationTimer_, &QTimer::timeout, this, &ServerWindow::AdvanceAnimation);
    animationTimer_.start(kAnimationIntervalMs);
}

void ServerWindow::RestorePlacement()
{
    // The default size applies only when no saved placement is found.
    resize(900, 480);
    if (std::optional<std::string> saved = Find(settings_, setting::kMainPlacement))
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*saved)));
}

void ServerWindow::SaveState()
{
    // The geometry bytes are stored as base64 text in the settings store.
    Save(settings_, setting::kMainPlacement, saveGeometry().toBase64().toStdString());
    hitList_.saveColumns();
}

void ServerWindow::SetStatusText(const QString& text)
{
    statusText_->setText(text);
}

void ServerWindow::UpdateUptime()
{
    std::optional<time_t> serving;
    if (document_.listening())
        serving = std::time(nullptr) - document_.serverStartTime();
    uptime_->setText(QString::fromStdString(UptimeText(serving)));
}

void ServerWindow::AdvanceAnimation()
{
    // Cycles through frames 0 to kTrayFrameCount - 1, one step every 100 ms.
    frame_ = (frame_ + 1) % kTrayFrameCount;
    tray_->SetIcon(frames_[size_t(frame_)]);
    // Straight to the native window: a widget's icon change would visit
    // every widget of the window ten times a second.
    if (isVisible() && windowHandle())
        windowHandle()->setIcon(frames_[size_t(frame_)]);
}

void ServerWindow::ShowFromTray()
{
    // The camera is shown again only when BringWindowBack reports true.
    if (BringWindowBack(*this))
        camera_->ShowWithFrame();
}

bool ServerWindow::HideToTrayIfWanted(const FlagSetting& remembered)
{
    // Where the tray cannot hide windows, false is returned without asking, and the caller goes on
    // as usual.
    if (!TrayIcon::CanHideWindows())
        return false;
    if (!AskYesNoDontRemind(this, settings_, remembered, tr(kTrayQuestion)))
        return false;
    camera_->HideWithFrame();
    hide();
    return true;
}

void ServerWindow::closeEvent(QCloseEvent* event)
{
    // The program ends through its loop, never by the window going away.
    event->ignore();
    // The window hides to the tray only on a Yes, whether asked or remembered; otherwise the
    // program ends with status 0.
    if (!HideToTrayIfWanted(setting::kCloseToTray))
        ui_.EndProgram(0);
}

void ServerWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The question is deferred to a zero-delay timer so the state change completes before a modal
    // box opens. askingToMinimize_ keeps the state change made by AskToMinimizeToTray from queuing
    // a second question.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && !askingToMinimize_)
        QTimer::singleShot(0, this, &ServerWindow::AskToMinimizeToTray);
}

void ServerWindow::AskToMinimizeToTray()
{
    askingToMinimize_ = true;
    if (isMinimized() && HideToTrayIfWanted(setting::kMinimizeToTray))
        setWindowState(windowState() & ~Qt::WindowMinimized);
    askingToMinimize_ = false;
}

// A viewer named in Options that cannot be started has been reported; the
// desktop's own viewer then shows the log.
void ServerWindow::OpenStatistics()
{
    if (!document_.StatisticsEnabled())
        return;
    // When statsApp does not open today's log, OnStatistics is tried first and its true result
    // ends the command. Otherwise the log is opened with the desktop's viewer below.
    if (!OpensTodaysLog(document_.settings().statsApp) && document_.OnStatistics())
        return;
    QFileInfo log(QString::fromStdString(TodaysLogPath(std::time(nullptr))));
    if (!log.isFile()) {
        QMessageBox::information(this, FromView(kAppTitle),
                                 tr("There is no access log for today yet:\n%1").arg(log.absoluteFilePath()));
        return;
    }
    const QString path = log.absoluteFilePath();
    // The lambda runs only when the desktop viewer cannot be started, and reports the reason with
    // the log's path.
    RunXdgOpen(this, path, [this, path](const QString& reason) {
        QMessageBox::warning(
            this, FromView(kAppTitle),
            tr("Today's log could not be shown:\n%1\n\n%2\n\nName a Statistics Viewer in Options.").arg(path, reason));
    });
}

void ServerWindow::RunCommand(Command command)
{
    switch (command) {
    case Command::Restart:
        // Restart only calls StartListening again on the document.
        document_.StartListening();
        break;
    case Command::Exit:
        ui_.EndProgram(0);
        break;
    case Command::MyWebpage:
        // As the home page is opened: guessing from the bare address would
        // not read an IPv6 one in brackets.
        QDesktopServices::openUrl(QUrl(QString::fromStdString("http://" + GetSiteAddress() + "/")));
        break;
    case Command::ClearView:
        document_.hitRecords().Clear();
        break;
    case Command::StatusBar:
        statusBar()->setVisible(actions_[Command::StatusBar]->isChecked());
        break;
    case Command::Options:
        document_.OnOptions();
        break;
    case Command::Wizard:
        RunDialog(document_.webView(), settings_, ExecutablesOnOpen::ReadAgain, this);
        break;
    case Command::BrowseWebFolder:
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(document_.webView().WorkingFolder())));
        break;
    case Command::Statistics:
        OpenStatistics();
        break;
    case Command::EmitDefaultFiles:
        document_.EmitDefaultFiles();
        break;
    case Command::IpBlocking:
        RunIpBlocking(document_, this);
        break;
    case Command::PasswordDatabase:
        RunPasswordDatabase(document_.passwords(), this);
        break;
    case Command::Help:
        OpenHelp(this);
        break;
    case Command::About:
        ShowAboutBox(this);
        break;
    case Command::CameraBasicSettings:
    case Command::CameraShow:
    case Command::CameraDisable:
    case Command::CameraSource:
    case Command::CameraFormat:
    case Command::CameraDisplay:
        // The six camera commands are all handled by the camera.
        camera_->RunCommand(command);
        break;
    }
}
