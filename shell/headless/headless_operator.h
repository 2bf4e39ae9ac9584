// The operator interface without a display: messages go to stderr, dialogs
// are answered from the stored settings, and ending the program stops the
// event loop with its exit status.
#pragma once

#include "server/core/operator_interface.h"
#include "shell/headless/headless_camera.h"

class EventLoop;

class HeadlessOperator : public OperatorInterface {
public:
    explicit HeadlessOperator(EventLoop& loop) : loop_(loop), camera_(loop) {}

    void ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon) override;
    void ShowStatusText(std::string_view) override {}
    // The title is told with the addresses once the server listens.
    void SetTitle(std::string_view) override {}
    // The first run's dialog is confirmed as it stands; later, nobody can
    // change anything in it, so it is taken as cancelled.
    bool RunOptionsDialog(OptionsValues&, OptionsMode mode) override { return mode == OptionsMode::FirstRun; }
    // Nobody to ask: the question is printed and taken as cancelled.
    std::optional<std::string> AskRootFolder(std::string_view current) override;
    // Prints the address to open.
    void OpenHomePage(std::string_view url) override;
    void EndProgram(int exitCode) override;
    // Nobody to ask: the question is printed and answered No.
    bool AskYesNo(std::string_view text, std::string_view caption) override;
    size_t CaptureDriverCount() override { return camera_.drivers().count(); }
    void StartCamera() override { camera_.Start(); }
    void SelectCaptureDriver(int number) override { camera_.SelectDriver(number); }
    // The title line, then one line per address, so the owner sees where
    // to point a browser.
    void ShowListening(std::string_view title, const std::vector<std::string>& urls) override;
    void ShowCertificate(std::string_view fingerprint) override;

private:
    EventLoop& loop_;
    HeadlessCamera camera_;
};
