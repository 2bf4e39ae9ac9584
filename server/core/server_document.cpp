#include "server/core/server_document.h"

#include "settings/camera_settings.h"
#include "settings/profile_folders.h"
#include "server/core/credential_checker.h"
#include "server/engine/connection_set.h"
#include "server/engine/listener.h"
#include "server/engine/request.h"
#include "site/default_files.h"
#include "site/password_db.h"
#include "site/resources.h"
#include "site/starter_site.h"
#include "site/web_view.h"
#include "support/detached_process.h"
#include "support/event_loop.h"
#include "support/files.h"
#include "support/path_lookup.h"
#include "support/xdg_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Raised while StartListening runs: it can be re-entered through the
// Options dialog.
int g_listeningDepth = 0;

// Requests looked at per idle step: enough to keep up with thousands of
// requests a second while sockets still get their turn between steps.
constexpr size_t kQueueBatch = 512;

constexpr uint32_t kFirstRunDelayMs = 1000;

// Finished requests join the hit records at most this often: a display over
// them then repaints a few times a second under load, never per request.
constexpr int64_t kHitBatchMs = 100;

// How long a shutdown waits for answers in flight, and how often it looks.
constexpr int64_t kDrainLimitMs = 5000;
constexpr int64_t kDrainPollMs = 50;

constexpr std::string_view kUploadReceiver = "upcatch.exe";

std::string Format(const char* format, uint32_t port, const std::string& address = {})
{
    char text[512];
    std::snprintf(text, sizeof text, format, static_cast<int>(port), address.c_str());
    return text;
}

// What the system's error says about a listening failure, and what to do.
std::string ListenFailureCause(int error, uint32_t port, const std::string& address)
{
    const std::string settingsFile = profile::SettingsFilePath();
    switch (error) {
    case EACCES:
        return "Permission denied: ports below 1024 need root or the CAP_NET_BIND_SERVICE capability. Choose a "
               "port of 1024 or above: --port 8080 for one run, or \"Port\"=dword:00001f90 (8080) in " +
               settingsFile + ".";
    case EADDRINUSE:
        return "Address in use: another program, or another copy of this server, already listens on port " +
               std::to_string(port) + ". Stop it, or choose another port.";
    case EADDRNOTAVAIL:
        if (CommandLineOverrides().bindingIp)
            return "Address not available: " + address +
                   " is not an address of this machine. Give --bind one of its addresses, or 0.0.0.0 for all of "
                   "them.";
        return "Address not available: " + address + " is not an address of this machine. Set \"BindingIp\" in " +
               settingsFile + " to one of its addresses, or to 0.0.0.0 for all of them.";
    default:
        return std::string("The system says: ") + std::strerror(error) + ".";
    }
}

}  // namespace

ServerDocument::ServerDocument(EventLoop& loop, OperatorInterface& ui)
    : loop_(loop),
      ui_(ui),
      connections_(std::make_unique<ConnectionSet>(loop)),
      accessLog_(GetLogFolder())
{
    settings_.enableFileLogging = LoadDword(ServerRegistry(), "EnableFileLogging", 0) != 0;
    dataFolder_ = GetDataFolder();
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

ServerDocument::~ServerDocument()
{
    OnCloseDocument();
}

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
        passwords_ = std::make_unique<PasswordDatabase>(GetDataFolder() + "Passwords.txt");
        credentials_ = std::make_unique<CredentialChecker>(loop_, *passwords_);
    }
    LoadStartSettings(settings_);
    hitRecords_.SetLimit(settings_.maxHitRecords);
    hitRecords_.SetByteLimit(settings_.maxHitRecordBytes);
    connections_->programs().SetLimit(settings_.maxPrograms);
    connections_->SetMaxPerAddress(settings_.maxConnectionsPerAddress);

    settings_.hostBlockFile = LoadString(ServerRegistry(), "HostBlockFile", "Blocked Addresses.txt");
    blockedList_.SetPath(GetDataFolder() + settings_.hostBlockFile);
    RefreshBlockedList();
    ReportSettingsProblems();

    if (ServerRegistry().ExistEntry("FirstTimeRun")) {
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
    ServerRegistry().PutEntry("FirstTimeRun", 1u);
    return true;
}

bool ServerDocument::SetUpStarterSite()
{
    while (!PrepareSite()) {
        std::optional<std::string> folder = ui_.AskRootFolder(webView_->WorkingFolder());
        if (!folder)
            return false;
        webView_->SetWorkingFolder(*folder);
        ServerRegistry().PutEntry("WorkingFolder", webView_->WorkingFolder());
    }
    // Listening began before the folder was there.
    RefreshSite();
    // The placeholder pictures go in now, so that the first home page shows one.
    ResetWebcamImages();
    StartCameraIfChosen();
    AskAboutWebcam();
    WriteUploadReceiver();
    OnOptions(OptionsMode::FirstRun);
    // Another port or address chosen in the dialog that could not be listened on.
    if (closed_ || !optionsConfirmed_ || !listening())
        return false;
    EmitDefaultFiles(ChangedPages::Keep);
    return true;
}

// Asked only when a capture driver exists, the camera was never set up and
// this run was not given one.
void ServerDocument::AskAboutWebcam()
{
    if (ui_.CaptureDriverCount() == 0 || ServerRegistry().ExistEntry("CaptureDevice") ||
        CommandLineOverrides().captureDevice)
        return;
    if (!ui_.AskYesNo("Would you like use your webcam?", "Bind Webcam?")) {
        ServerRegistry().PutEntry("CaptureDevice", kNoCaptureDevice);
        return;
    }
    ServerRegistry().PutEntry("CaptureDevice", 0u);
    ui_.StartCamera();
    ui_.SelectCaptureDriver(0);
}

// A working folder in the user's home gets the folders above it too (a
// fresh account may have no ~/Documents); elsewhere only its last level is
// made, so that a mistyped path does not grow a tree.
bool ServerDocument::PrepareSite()
{
    const std::string& root = webView_->WorkingFolder();
    if (NormalizePath(root).starts_with(NormalizePath(UserHome() + "/")))
        MakeDirectories(std::string(ExtractDirectory(root)), 0755);
    // Looked at before anything is written: the owner's own files stay.
    const std::vector<std::string> owners = OwnersStarterFiles(root);
    std::optional<std::string> failed = CreateSiteTree(root);
    if (!failed) {
        ReportKeptFiles(owners);
        return true;
    }
    std::string reason = std::strerror(errno);
    ui_.ShowMessage("Create Directory failed: " + reason + "\nThe working folder is \"WorkingFolder\"=\"" + root +
                        "\" in " + profile::SettingsFilePath() +
                        "; set it to a folder you may write to, or start with --root FOLDER.",
                    *failed, MessageIcon::Warning);
    return false;
}

void ServerDocument::ReportKeptFiles(const std::vector<std::string>& names)
{
    if (names.empty())
        return;
    std::string text = "The site folder already holds these files of the starter site; they are kept as they are:";
    for (const std::string& name : names)
        text += "\n" + name;
    ui_.ShowMessage(text, kAppTitle, MessageIcon::Information);
}

// The scan of the scripts folder lists a new file as not runnable; the
// receiver the program places itself is marked runnable, so that the upload
// page works at once. A receiver that was there already keeps its flag.
void ServerDocument::WriteUploadReceiver()
{
    if (WriteResourceFile(JoinPath(webView_->ScriptsFolder(), kUploadReceiver), resource_id::kUploadReceiver,
                          resource_type::kExe))
        webView_->MarkRunnable(kUploadReceiver);
}

void ServerDocument::EmitDefaultFiles(ChangedPages changed)
{
    DefaultFilesInput input;
    input.root = webView_->WorkingFolder();
    input.scriptsFolder = webView_->ScriptsFolder();
    input.userName = webView_->UserName();
    input.userEmail = webView_->UserEmail();
    input.emitUpcatchScript = webView_->EmitUpcatchScript();
    for (const FolderRecord& share : webView_->AdditionalShares())
        input.shareNames.push_back(share.name);
    if (changed == ChangedPages::AskToReplace)
        input.askToReplace = [this](std::string_view name) {
            const std::string page(name);
            return ui_.AskYesNo("\"" + page + "\" in the site folder is not the page this program wrote there " +
                                    "last.\nReplace it with the default page? The present one is kept as " + page +
                                    ".bak.",
                                "Emit Default Files");
        };
    if (::EmitDefaultFiles(input))
        webView_->MarkRunnable(kUploadReceiver);
    ShowHomePage();
}

void ServerDocument::ShowHomePage()
{
    ui_.OpenHomePage("http://" + GetSiteAddress() + "/");
}

void ServerDocument::RefreshSite()
{
    CaptureEnvironment();
    programServerName_ = VisitableAddress(settings_.bindingIp);
    EmitCatScript(webView_->WorkingFolder());
    EmitCameraScript(webView_->WorkingFolder());
    WriteCookieScript(webView_->WorkingFolder());
}

void ServerDocument::OnOptions(OptionsMode mode)
{
    OptionsValues values;
    values.port = settings_.port;
    values.bindingIp = settings_.bindingIp;
    values.serverName = settings_.serverName;
    values.statsApp = settings_.statsApp;
    values.hostnameLookups = settings_.hostnameLookups;
    values.enableFileLogging = settings_.enableFileLogging;
    values.behindFirewall = Router().behindFirewall;
    values.firewall = Router().firewall;
    values.usePhp = settings_.usePhp;
    values.phpLocation = settings_.phpLocation;
    optionsConfirmed_ = ui_.RunOptionsDialog(values, mode);
    if (optionsConfirmed_)
        ApplyOptions(values, mode);
}

void ServerDocument::ApplyOptions(const OptionsValues& values, OptionsMode mode)
{
    SettingsStore& store = ServerRegistry();
    if (values.serverName != settings_.serverName)
        SetServerName(values.serverName);

    bool restart = values.port != settings_.port || values.bindingIp != settings_.bindingIp;
    if (restart) {
        settings_.port = values.port;
        settings_.bindingIp = values.bindingIp;
        RunningAddress() = {settings_.port, settings_.bindingIp};
        store.PutEntry("Port", settings_.port);
        store.PutEntry("BindingIp", settings_.bindingIp);
    }

    Router().behindFirewall = values.behindFirewall;
    store.PutEntry("BehindFirewall", values.behindFirewall ? 1u : 0u);
    if (values.behindFirewall) {
        Router().firewall = values.firewall;
        store.PutEntry("Firewall", values.firewall);
    }

    settings_.usePhp = values.usePhp;
    settings_.phpLocation = values.phpLocation;
    store.PutEntry("UsePHP", settings_.usePhp ? 1u : 0u);
    store.PutEntry("PHP-Location", settings_.phpLocation);

    settings_.statsApp = values.statsApp;
    store.PutEntry("StatsApp", settings_.statsApp);
    settings_.hostnameLookups = values.hostnameLookups;
    store.PutEntry("HostnameLookups", settings_.hostnameLookups ? 1u : 0u);
    store.PutEntry("EnableFileLogging", values.enableFileLogging ? 1u : 0u);
    settings_.enableFileLogging = values.enableFileLogging;

    // The pages name no address: only the browser needs to know where the
    // site went (the first run shows it once its pages are written).
    if (restart) {
        SetTitle();
        if (StartListening() && mode != OptionsMode::FirstRun)
            ShowHomePage();
    }
}

void ServerDocument::SetServerName(std::string_view name)
{
    settings_.serverName = name;
    ServerRegistry().PutEntry("ServerName", name);
}

void ServerDocument::ShowError(std::string_view text)
{
    ui_.ShowMessage(text, kAppTitle, MessageIcon::Error);
}

bool ServerDocument::StartListening()
{
    ++g_listeningDepth;
    const uint32_t notedPort = settings_.port;
    const std::string notedAddress = settings_.bindingIp;

    StopListening();
    auto listener = std::make_unique<Listener>(loop_, *this, *connections_);
    int error = 0;
    bool listening = settings_.port <= 65535 &&
                     listener->Open(settings_.bindingIp, static_cast<uint16_t>(settings_.port), error);
    if (listening) {
        listener_ = std::move(listener);
        RefreshSite();
        if (std::exchange(placeholdersPending_, false))
            ResetWebcamImages();
        AnnounceListening();
    } else {
        listener.reset();
        listening = RecoverFromListenFailure(error, notedPort, notedAddress);
    }

    serverStartTime_ = std::time(nullptr);
    --g_listeningDepth;
    SetTitle();
    return listening;
}

bool ServerDocument::RecoverFromListenFailure(int error, uint32_t notedPort, const std::string& notedAddress)
{
    const std::string cause = "\n\n" + ListenFailureCause(error, notedPort, notedAddress);
    if (g_listeningDepth == 3) {
        ShowError("Unable to start the server listening\nEXITING!!!!!!!!!!" + cause);
        ui_.EndProgram(kExitCannotListen);
        return false;
    }
    if (g_listeningDepth == 2) {
        ShowError("Unable to start the server listening\nPlease check your connection to the internet" + cause);
        OnOptions();
        // A port or address changed in the dialog has been tried already.
        if (closed_ || loop_.quitting() || listening())
            return listening();
    }

    // An address the machine does not have is not traded for one it has:
    // the setting is the owner's, and the move could open a server meant
    // for one network to another.
    if (error == EADDRINUSE)
        ShowError(Format("Port %d is already in use!\n\nMake sure there is no other applications or "
                         "instances of Webbary running that are already bound to that port.",
                         notedPort) +
                  cause);
    else
        ShowError(Format("Can't listen on port %d and IP %s!\n\nYour IP may have changed from the "
                         "last time this was run",
                         notedPort, notedAddress) +
                  cause);
    OnOptions();
    if (settings_.bindingIp == notedAddress && settings_.port == notedPort)
        ui_.EndProgram(kExitCannotListen);
    return listening();
}

void ServerDocument::StopListening()
{
    listener_.reset();
    lock_.NoteAddresses({});
}

void ServerDocument::AnnounceListening()
{
    std::vector<std::string> urls = ReachableUrls();
    lock_.NoteAddresses(urls);
    SetTitle();
    ui_.ShowListening(title_, urls);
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
    if (ServerRegistry().ExistEntry("CaptureDevice") || CommandLineOverrides().captureDevice)
        ui_.StartCamera();
}

void ServerDocument::SetTitle()
{
    SetTitle(settings_.serverName + " (http://" + GetSiteAddress() + "/)");
}

void ServerDocument::SetTitle(std::string_view text)
{
    title_ = text;
    ui_.SetTitle(title_);
}

void ServerDocument::CaptureEnvironment()
{
    environment_.clear();
    for (char** entry = environ; *entry; ++entry)
        environment_.emplace_back(*entry);
}

std::string ServerDocument::SiteAddress() const { return GetSiteAddress(); }

uint32_t ServerDocument::MaxPostBytes() const { return webView_->MaxPostBytes(); }

bool ServerDocument::EverythingIsPasswordProtected() const
{
    return webView_->EverythingIsPasswordProtected();
}

const SiteMap& ServerDocument::Site() const { return *webView_; }

ListingSettings ServerDocument::Listing() const
{
    std::string_view catScript = webView_->ListingIsTooCute() ? kCatScriptSnippet : std::string_view();
    return {{webView_->UserName(), kBackButtonSnippet, catScript},
            webView_->WorkingFolder(),
            webView_->ServesHiddenFiles() ? HiddenNames::Show : HiddenNames::Hide};
}

void ServerDocument::CheckCredentials(std::string_view user, std::string_view password, std::string_view address,
                                   std::weak_ptr<const void> client, std::function<void(CredentialCheck)> done)
{
    credentials_->Check(user, password, address, std::move(client), std::move(done));
}

bool ServerDocument::IsBlocked(std::string_view address, time_t when)
{
    return blockedList_.IsBlocked(address, when);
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

void ServerDocument::QueueRequest(const std::shared_ptr<Request>& request)
{
    queue_.push_back(request);
}

void ServerDocument::WriteLogLine(const Request& request)
{
    if (settings_.enableFileLogging)
        accessLog_.Append(request);
}

bool ServerDocument::OnStatistics()
{
    if (!StatisticsEnabled())
        return false;
    DetachedStart viewer = StartDetached(SplitCommandLine(settings_.statsApp));
    if (!viewer)
        ShowError("Can't start the statistics viewer \"" + settings_.statsApp + "\"\n\n" +
                  std::strerror(viewer.error));
    return bool(viewer);
}

bool ServerDocument::ProcessRequestQueue()
{
    if (queue_.empty()) {
        ShowQueueStatus(false);
        trimmer_.Step(connections_->size(), 0);
        return false;
    }
    ShowQueueStatus(true);
    // Requests whose connection still runs go back to the end; the rest are
    // logged and released, in the order their connections ended.
    size_t finished = 0;
    for (size_t budget = std::min(queue_.size(), kQueueBatch); budget > 0; --budget) {
        std::shared_ptr<Request> request = std::move(queue_.front());
        queue_.pop_front();
        if (request->connectionGone) {
            WriteLogLine(*request);
            // Made now, like the log line, so that its bytes are all that was sent.
            finishedHits_.emplace_back(*request);
            ++finished;
        } else {
            queue_.push_back(std::move(request));
        }
    }
    // Once per batch rather than per request: one look at the file's
    // status picks up a hand edit just the same.
    if (finished > 0) {
        RefreshBlockedList();
        MergeFinishedHits();
    }
    trimmer_.Step(connections_->size() + queue_.size(), finished);
    // Live connections wake the loop again when they end: asking for more
    // idle time while only they wait would spin.
    return finished > 0 && !queue_.empty();
}

void ServerDocument::MergeFinishedHits()
{
    if (finishedHits_.empty() || hitBatchTimer_)
        return;
    const int64_t waitMs = lastHitBatchMs_ + kHitBatchMs - EventLoop::NowMs();
    if (waitMs > 0) {
        hitBatchTimer_ = loop_.AddTimer(waitMs, [this] {
            hitBatchTimer_ = 0;
            MergeFinishedHits();
        });
        return;
    }
    lastHitBatchMs_ = EventLoop::NowMs();
    hitRecords_.AddHits(std::exchange(finishedHits_, {}));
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
    StopListening();
    connections_->StopKeepingAlive();
    WaitForConnections(EventLoop::NowMs() + kDrainLimitMs, std::move(drained));
}

void ServerDocument::WaitForConnections(int64_t deadlineMs, std::function<void()> drained)
{
    if (connections_->size() == 0 || EventLoop::NowMs() >= deadlineMs) {
        drained();
        return;
    }
    loop_.AddTimer(kDrainPollMs, [this, deadlineMs, drained = std::move(drained)]() mutable {
        WaitForConnections(deadlineMs, std::move(drained));
    });
}

void ServerDocument::OnCloseDocument()
{
    if (closed_)
        return;
    closed_ = true;
    StopListening();
    connections_->CloseAll();
    // Every connection has ended now, those the shutdown cut off too: their
    // requests are logged like any other.
    for (const std::shared_ptr<Request>& request : queue_)
        WriteLogLine(*request);
    queue_.clear();
    if (hitBatchTimer_)
        loop_.CancelTimer(std::exchange(hitBatchTimer_, 0));
}
