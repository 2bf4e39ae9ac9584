#include "server/core/server_document.h"

#include "server/core/credential_checker.h"
#include "server/core/listen_failure_text.h"
#include "server/core/server_options.h"
#include "server/engine/connection_set.h"
#include "settings/camera_settings.h"
#include "settings/data_files.h"
#include "settings/profile_folders.h"
#include "site/password_db.h"
#include "site/starter_site.h"
#include "site/web_view.h"
#include "support/detached_process.h"
#include "support/event_loop.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t kFirstRunDelayMs = 1000;
constexpr uint32_t kHighestPort = 65535;

}  // namespace

ServerDocument::ServerDocument(EventLoop& loop, OperatorInterface& ui)
    : loop_(loop),
      ui_(ui),
      ledger_(loop, settings_, GetLogFolder()),
      context_(settings_, blockedList_, ledger_, GetDataFolder()),
      connections_(std::make_unique<ConnectionSet>(loop)),
      listening_(loop, context_, *connections_),
      https_(loop, context_, *connections_, [this](const std::string& text) { ShowError(text); })
{
    settings_.enableFileLogging = Load(ServerRegistry(), setting::kEnableFileLogging);
}

ServerDocument::~ServerDocument()
{
    OnCloseDocument();
}

// ---- the start ----

bool ServerDocument::ClaimProfile()
{
    std::optional<std::string> refused = lock_.Claim();
    if (!refused)
        return true;
    ShowError(*refused);
    ui_.EndProgram(kExitCannotListen);
    return false;
}

bool ServerDocument::OnNewDocument()
{
    if (!lock_.held() && !ClaimProfile())
        return false;
    if (!webView_)
        webView_ = std::make_unique<WebView>();
    if (!passwords_) {
        passwords_ = std::make_unique<PasswordDatabase>(PasswordsFilePath());
        credentials_ = std::make_unique<CredentialChecker>(loop_, *passwords_);
    }
    context_.Attach(*webView_, *credentials_);
    LoadStartSettings(settings_);
    context_.RefreshAddresses();
    ledger_.hitRecords().SetLimit(settings_.maxHitRecords);
    ledger_.hitRecords().SetByteLimit(settings_.maxHitRecordBytes);
    connections_->programs().SetLimit(settings_.maxPrograms);
    connections_->SetMaxPerAddress(settings_.maxConnectionsPerAddress);

    settings_.hostBlockFile = Load(ServerRegistry(), setting::kHostBlockFile);
    blockedList_.SetPath(BlockedAddressesFilePath(settings_.hostBlockFile));
    RefreshBlockedList();
    ReportSettingsProblems();

    if (IsStored(ServerRegistry(), setting::kFirstTimeRun)) {
        if (RunRootIsAFolder()) {
            placeholdersPending_ = true;
            if (StartListening())
                StartCameraIfChosen();
            placeholdersPending_ = false;
        }
    } else {
        SetTitle();
        loop_.AddTimer(kFirstRunDelayMs, [this] {
            // A failure to listen has told the operator and ended the program already.
            if (!RunFirstTime() && !loop_.quitting()) {
                ui_.ShowMessage("Unable to continue\nApplication is closing", kAppTitle, MessageIcon::None);
                ui_.EndProgram(kExitFirstRunFailed);
            }
        });
    }
    return true;
}

// Told once, in one message: what in the settings file or the profile could
// not be used as it stands.
void ServerDocument::ReportSettingsProblems()
{
    std::vector<std::string> problems = TakeSettingsProblems();
    if (problems.empty())
        return;
    std::string text;
    for (const std::string& problem : problems)
        text += (text.empty() ? "" : "\n") + problem;
    ui_.ShowMessage(text, kSettingsCaption, MessageIcon::Warning);
}

bool ServerDocument::RunRootIsAFolder()
{
    const std::optional<std::string>& root = CommandLineOverrides().workingFolder;
    if (!root)
        return true;
    struct stat found {};
    const bool exists = ::stat(webView_->WorkingFolder().c_str(), &found) == 0;
    if (exists && S_ISDIR(found.st_mode))
        return true;
    const std::string cause = exists ? "it is a file" : errno == ENOENT ? "it does not exist" : std::strerror(errno);
    ShowError("--root " + *root + " is not a folder: " + cause +
              ".\nGive a folder that exists, or leave --root out to serve \"WorkingFolder\" of " +
              profile::SettingsFilePath() + ".");
    ui_.EndProgram(kExitFirstRunFailed);
    return false;
}

void ServerDocument::StartCameraIfChosen()
{
    if (IsStored(ServerRegistry(), setting::kCaptureDevice) || CommandLineOverrides().captureDevice)
        ui_.StartCamera();
}

// ---- the first run ----

// Listening comes first: a first run that cannot listen has failed with
// nothing written, and the next start is a first run again. One that fails
// later stops listening.
bool ServerDocument::RunFirstTime()
{
    if (!StartListening())
        return false;
    if (!SetUpStarterSite()) {
        StopListening();
        return false;
    }
    Save(ServerRegistry(), setting::kFirstTimeRun, 1);
    return true;
}

bool ServerDocument::SetUpStarterSite()
{
    if (!siteFiles().PrepareTree())
        return false;
    // Listening began before the folder was there.
    RefreshSite();
    // The placeholder pictures go in now, so that the first home page shows one.
    ResetWebcamImages();
    StartCameraIfChosen();
    AskAboutWebcam();
    siteFiles().WriteUploadReceiver();
    OnOptions(OptionsMode::FirstRun);
    // Another port or address chosen in the dialog that could not be listened on.
    if (closed_ || !optionsConfirmed_ || !listening())
        return false;
    siteFiles().EmitDefaultFiles(ChangedPages::Keep);
    ShowHomePage();
    return true;
}

// Asked only when a capture driver exists, the camera was never set up and
// this run was not given one.
void ServerDocument::AskAboutWebcam()
{
    if (ui_.CaptureDriverCount() == 0 || IsStored(ServerRegistry(), setting::kCaptureDevice) ||
        CommandLineOverrides().captureDevice)
        return;
    if (!ui_.AskYesNo("Would you like use your webcam?", "Bind Webcam?")) {
        Save(ServerRegistry(), setting::kCaptureDevice, kNoCaptureDevice);
        return;
    }
    Save(ServerRegistry(), setting::kCaptureDevice, 0);
    ui_.StartCamera();
    ui_.SelectCaptureDriver(0);
}

// ---- the commands ----

void ServerDocument::OnOptions(OptionsMode mode)
{
    OptionsValues values = CurrentOptions(settings_);
    values.certificateFingerprint = https_.fingerprint();
    optionsConfirmed_ = ui_.RunOptionsDialog(values, mode);
    if (optionsConfirmed_)
        ApplyOptions(values, mode);
}

void ServerDocument::ApplyOptions(const OptionsValues& values, OptionsMode mode)
{
    if (values.makeNewCertificate && values.tlsCertificate.empty()) {
        std::string error;
        if (!MakeSelfSignedCertificate(GetDataFolder(), OwnCertificateNames(BindingList(values.bindingIp)),
                                       std::time(nullptr), error))
            ShowError("No new certificate was made: " + error);
    }
    const bool moved = StoreOptions(values, settings_);
    context_.RefreshAddresses();
    // The pages name no address: only the browser needs to know where the
    // site went (the first run shows it once its pages are written).
    if (moved) {
        SetTitle();
        if (StartListening() && mode != OptionsMode::FirstRun)
            ShowHomePage();
    }
}

void ServerDocument::EmitDefaultFiles()
{
    siteFiles().EmitDefaultFiles(ChangedPages::AskToReplace);
    ShowHomePage();
}

void ServerDocument::RefreshBlockedList()
{
    blockedList_.Refresh(std::time(nullptr));
}

void ServerDocument::FinishBlockingEdit(BlockingEdit edit)
{
    blockedList_.Edit([&edit](BlockEntries current) { return ::FinishBlockingEdit(current, std::move(edit)); },
                      std::time(nullptr));
}

bool ServerDocument::OnStatistics()
{
    if (!StatisticsEnabled())
        return false;
    DetachedStart viewer = StartDetached(SplitCommandLine(settings_.statsApp));
    if (!viewer)
        ShowError("Can't start the statistics viewer \"" + settings_.statsApp + "\"\n\n" + std::strerror(viewer.error));
    return bool(viewer);
}

// ---- listening ----

bool ServerDocument::StartListening()
{
    ++listenDepth_;
    const uint32_t notedPort = settings_.port;
    const std::string notedAddress = settings_.bindingIp;

    StopListening();
    std::vector<ListenFailure> failures = OpenListeners(notedAddress, notedPort);
    bool started = listening_.listening();
    if (started) {
        for (const ListenFailure& failure : failures)
            ui_.ShowMessage(PartialListenFailureText(failure, notedPort), kAppTitle, MessageIcon::Warning);
        StartHttps();
        RefreshSite();
        if (std::exchange(placeholdersPending_, false))
            ResetWebcamImages();
        AnnounceListening();
    } else {
        started = RecoverFromListenFailure(failures.front(), notedPort, notedAddress);
    }

    serverStartTime_ = std::time(nullptr);
    --listenDepth_;
    SetTitle();
    return started;
}

// A port out of range or a binding without an address fails as an address
// that cannot be listened on.
std::vector<ListenFailure> ServerDocument::OpenListeners(const std::string& binding, uint32_t port)
{
    if (port > kHighestPort)
        return {ListenFailure{binding, 0}};
    std::vector<IpAddress> addresses = BindingList(binding);
    if (addresses.empty())
        return {ListenFailure{binding, EADDRNOTAVAIL}};
    return listening_.Open(addresses, static_cast<uint16_t>(port));
}

// The operator is offered the Options dialog; a port or address chosen
// there is tried from inside it, at most twice before the program gives up.
bool ServerDocument::RecoverFromListenFailure(const ListenFailure& failure, uint32_t notedPort,
                                              const std::string& notedAddress)
{
    constexpr int kFirstRetry = 2;
    constexpr int kLastRetry = 3;
    if (listenDepth_ == kLastRetry) {
        ShowError(ListenRetryFailureText(ListenRetry::GiveUp, failure, notedPort));
        ui_.EndProgram(kExitCannotListen);
        return false;
    }
    if (listenDepth_ == kFirstRetry) {
        ShowError(ListenRetryFailureText(ListenRetry::TryAgain, failure, notedPort));
        OnOptions();
        // A port or address changed in the dialog has been tried already.
        if (closed_ || loop_.quitting() || listening())
            return listening();
    }

    // An address the machine does not have is not traded for one it has:
    // the setting is the owner's, and the move could open a server meant
    // for one network to another.
    ShowError(ListenFailureText(failure, notedPort));
    OnOptions();
    if (settings_.bindingIp == notedAddress && settings_.port == notedPort)
        ui_.EndProgram(kExitCannotListen);
    return listening();
}

void ServerDocument::StartHttps()
{
    if (settings_.httpsPort == 0)
        return;
    if (settings_.httpsPort > kHighestPort) {
        ShowError("HTTPS is not served: port " + std::to_string(settings_.httpsPort) +
                  " is outside 1-65535. Plain HTTP serves on.");
        return;
    }
    if (std::optional<std::string> why = https_.Open(settings_, listening_.addresses(), GetDataFolder())) {
        if (why->ends_with('.'))
            why->pop_back();
        ShowError("HTTPS is not served: " + *why + ". Plain HTTP serves on.");
    } else
        context_.SetHttpsPort(settings_.httpsPort);
}

void ServerDocument::StopListening()
{
    https_.Close();
    context_.SetHttpsPort(0);
    listening_.Close();
    lock_.NoteAddresses({});
}

void ServerDocument::RefreshSite()
{
    context_.CaptureEnvironment();
    context_.RefreshAddresses();
    siteFiles().RenewScripts();
}

void ServerDocument::AnnounceListening()
{
    std::vector<std::string> urls = ReachableUrls(listening_.addresses(), settings_.port);
    if (https_.listening()) {
        std::vector<std::string> secure = ReachableHttpsUrls(https_.addresses(), settings_.httpsPort);
        urls.insert(urls.end(), secure.begin(), secure.end());
    }
    lock_.NoteAddresses(urls);
    SetTitle();
    ui_.ShowListening(title_, urls);
    if (https_.listening())
        ui_.ShowCertificate(https_.fingerprint());
}

void ServerDocument::SetTitle()
{
    title_ = settings_.serverName + " (http://" + context_.SiteAddress() + "/)";
    ui_.SetTitle(title_);
}

void ServerDocument::ShowHomePage()
{
    if (https_.listening())
        ui_.OpenHomePage("https://" + HttpsSiteAddress(settings_.httpsPort) + "/");
    else
        ui_.OpenHomePage("http://" + context_.SiteAddress() + "/");
}

void ServerDocument::ShowError(std::string_view text)
{
    ui_.ShowMessage(text, kAppTitle, MessageIcon::Error);
}

// ---- idle work and the end ----

bool ServerDocument::ProcessRequestQueue()
{
    const bool serving = ledger_.waiting() > 0;
    ShowQueueStatus(serving);
    if (!serving) {
        trimmer_.Step(connections_->size(), 0);
        return false;
    }
    const size_t finished = ledger_.Settle();
    if (finished > 0)
        blockedList_.RefreshWhenDue(std::time(nullptr), EventLoop::NowMs());
    trimmer_.Step(connections_->size() + ledger_.waiting(), finished);
    // Live connections wake the loop again when they end: asking for more
    // idle time while only they wait would spin.
    return finished > 0 && ledger_.waiting() > 0;
}

void ServerDocument::ShowQueueStatus(bool serving)
{
    if (queueStatusShown_ == int(serving))
        return;
    queueStatusShown_ = int(serving);
    ui_.ShowStatusText(serving ? "Serving" : "Waiting...");
}

void ServerDocument::Drain(std::function<void()> drained)
{
    lock_.NoteAddresses({});
    https_.Close();
    context_.SetHttpsPort(0);
    listening_.Drain(std::move(drained));
}

void ServerDocument::OnCloseDocument()
{
    if (closed_)
        return;
    closed_ = true;
    StopListening();
    // Every connection ends now, those the shutdown cut off too: their
    // requests are logged like any other.
    connections_->CloseAll();
    ledger_.Close();
}
