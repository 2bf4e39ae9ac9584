// The operator interface without a display: messages go to stderr, dialogs
// are answered from the stored settings, and ending the program stops the
// event loop with its exit status.
#pragma once

#include "server/core/operator_interface.h"
#include "shell/headless_camera.h"

class EventLoop;

class HeadlessOperator : public OperatorInterface {
public:
    explicit HeadlessOperator(EventLoop& loop) : loop_(loop), camera_(loop) {}

    void ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon) override;
    void ShowStatusText(std::string_view) override {}
    void SetTitle(std::string_view title) override;
    bool RunOptionsDialog(OptionsValues&, OptionsMode) override { return true; }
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
    // One line per address, so the owner sees where to point a browser.
    void ShowReachableUrls(const std::vector<std::string>& urls) override;

private:
    EventLoop& loop_;
    HeadlessCamera camera_;
};
