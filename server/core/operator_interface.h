// How the server core reaches the person at the screen. The desktop shell
// implements it with windows; the headless program without a display.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class MessageIcon { None, Error, Warning, Information };

inline constexpr std::string_view kAppTitle = "HTTP Server";
inline constexpr std::string_view kSettingsCaption = "Settings";
inline constexpr std::string_view kRootFolderQuestion =
    "The specified HTTP Root is not a folder. Please enter the full path of the folder you wish to use:";

// The values the Options dialog edits.
struct OptionsValues {
    uint32_t port = 80;
    std::string bindingIp;
    std::string serverName;
    std::string statsApp;
    bool hostnameLookups = false;
    bool enableFileLogging = false;
    bool behindFirewall = false;
    std::string firewall;
    bool usePhp = false;
    std::string phpLocation;
    uint32_t httpsPort = 0;  // 0: no HTTPS
    std::string tlsCertificate;
    std::string tlsPrivateKey;
    // Shown, never edited: the certificate HTTPS serves with; empty while none.
    std::string certificateFingerprint;
    // The certificate the server makes for itself is to be made anew.
    bool makeNewCertificate = false;
};

enum class OptionsMode { Normal, FirstRun };

class OperatorInterface {
public:
    virtual ~OperatorInterface() = default;

    virtual void ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon) = 0;
    // The status bar's message pane ("Waiting...", "Serving").
    virtual void ShowStatusText(std::string_view text) = 0;
    virtual void SetTitle(std::string_view title) = 0;
    // Shows the Options dialog on `values`; true when the operator confirmed.
    virtual bool RunOptionsDialog(OptionsValues& values, OptionsMode mode) = 0;
    // The first run could not prepare the site in `current`: the folder to
    // try instead, or nothing when the operator cancels.
    virtual std::optional<std::string> AskRootFolder(std::string_view current) = 0;
    // Opens the site's home page in the browser: once the default pages are
    // written, and once changed options have the site listening again.
    virtual void OpenHomePage(std::string_view url) = 0;
    // Ends the program after the current event with this exit status.
    virtual void EndProgram(int exitCode) = 0;

    // A question with Yes and No buttons; true for Yes.
    virtual bool AskYesNo(std::string_view /*text*/, std::string_view /*caption*/) { return false; }
    // The camera, which lives with the window (or, headless, with the
    // program): the number of capture drivers found, bringing the camera
    // up from the settings, and choosing a driver as its menu item does.
    virtual size_t CaptureDriverCount() { return 0; }
    virtual void StartCamera() {}
    virtual void SelectCaptureDriver(int /*number*/) {}
    // Listening has started: the server's title and every address the site
    // can be reached at. Told once per start that succeeds, never for one
    // that fails.
    virtual void ShowListening(std::string_view /*title*/, const std::vector<std::string>& /*urls*/) {}
    // HTTPS serves with the certificate of this SHA-256 fingerprint
    // ("AB:CD:..."), what a visitor compares on a first visit.
    virtual void ShowCertificate(std::string_view /*fingerprint*/) {}
};
