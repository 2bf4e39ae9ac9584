// The main window: the hit list in the middle, the main menu, a status bar
// with the server's state and its uptime, and the tray icon, whose globe
// turns all the time. Minimising or closing can hide the window in the
// tray instead; the server keeps serving either way.
#pragma once

#include "settings/setting.h"
#include "shell/window/desktop_seams.h"
#include "shell/window/main_menu.h"

#include <QIcon>
#include <QMainWindow>
#include <QTimer>

#include <map>
#include <memory>
#include <string_view>
#include <vector>

class ServerDocument;
class DesktopCamera;
class OperatorInterface;
class QAction;
class QLabel;
class TrayIcon;

class ServerWindow : public QMainWindow {
    Q_OBJECT
public:
    // `settings`: the server's, where the window keeps its placement, its
    // lists' column widths and the operator's remembered answers.
    ServerWindow(ServerDocument& document, OperatorInterface& ui, const SettingsStore& settings);
    ~ServerWindow() override;

    // The message pane ("Waiting...", "Serving").
    void SetStatusText(const QString& text);
    // The tray click and a second copy's wake-up: the window comes back to
    // the front, wherever it was.
    void ShowFromTray();
    // At exit: the placement "Main" and the hit list's columns.
    void SaveState();
    QAction* action(Command command) const { return actions_.at(command); }
    DesktopCamera& camera() { return *camera_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateStatusBar();
    void CreateTrayIcon();
    void RestorePlacement();

    void RunCommand(Command command);
    void UpdateUptime();
    void AdvanceAnimation();
    void OpenStatistics();
    // Asks (or takes the remembered answer) whether to go to the tray
    // instead; true when the window was hidden.
    bool HideToTrayIfWanted(const FlagSetting& remembered);
    void AskToMinimizeToTray();

    ServerDocument& document_;
    OperatorInterface& ui_;
    SettingsStore settings_;
    HitListParts hitList_;
    std::map<Command, QAction*> actions_;
    std::unique_ptr<DesktopCamera> camera_;
    QLabel* statusText_ = nullptr;
    QLabel* uptime_ = nullptr;
    TrayIcon* tray_ = nullptr;
    std::vector<QIcon> frames_;
    int frame_ = 0;
    QTimer uptimeTimer_;
    QTimer animationTimer_;
    bool askingToMinimize_ = false;
};
