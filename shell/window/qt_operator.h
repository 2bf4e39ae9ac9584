// The operator interface with windows: message boxes, the main window's
// status text and title, the first run's dialogs, the desktop's browser.
// The status text reaches its pane from the idle step at most a few times
// a second: under load the state changes with every request.
#pragma once

#include "server/core/operator_interface.h"
#include "shell/window/desktop_seams.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <optional>

class ServerWindow;
class EventLoop;
class QWidget;

class QtOperator : public OperatorInterface {
public:
    explicit QtOperator(EventLoop& loop);

    void AttachFrame(ServerWindow* frame) { frame_ = frame; }
    // What the Options dialog's "&Wizard" button runs.
    void SetWebViewRunner(WebViewRunner runner) { webView_ = std::move(runner); }
    // The idle step: hands the latest status text to its pane, at most once
    // per batch interval; a timer takes what is left.
    void RefreshWindow();

    void ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon) override;
    void ShowStatusText(std::string_view text) override;
    void SetTitle(std::string_view title) override;
    bool RunOptionsDialog(OptionsValues& values, OptionsMode mode) override;
    std::optional<std::string> AskRootFolder(std::string_view current) override;
    void OpenHomePage(std::string_view url) override;
    void EndProgram(int exitCode) override;
    bool AskYesNo(std::string_view text, std::string_view caption) override;
    // The camera lives with the main window.
    size_t CaptureDriverCount() override;
    void StartCamera() override;
    void SelectCaptureDriver(int number) override;

private:
    // Dialogs sit over the main window while it shows, else on their own.
    QWidget* Owner() const;
    void HandOver();

    EventLoop& loop_;
    ServerWindow* frame_ = nullptr;
    WebViewRunner webView_;
    std::optional<QString> pendingStatus_;
    QElapsedTimer sinceHandOver_;
    QTimer lateStatus_;
};
