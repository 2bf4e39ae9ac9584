// The server document: the running server as the desktop window and the
// headless program see it. It claims the profile, loads the settings and
// the site, starts listening (or the first run), applies the Options
// dialog, and does the queued work in idle time; the parts it wires do the
// rest: the listening set, the engine's context, the request ledger and
// the site's files.
#pragma once

#include "server/core/blocked_list.h"
#include "server/core/blocked_list_edit.h"
#include "server/core/engine_context.h"
#include "server/core/hit_records.h"
#include "server/core/https_listening.h"
#include "server/core/listening_set.h"
#include "server/core/operator_interface.h"
#include "server/core/request_ledger.h"
#include "server/core/server_lock.h"
#include "server/core/site_files.h"
#include "settings/server_settings.h"
#include "support/memory_trim.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class ConnectionSet;
class CredentialChecker;
class EventLoop;
class PasswordDatabase;
class WebView;

// Exit status when the server cannot listen at all.
inline constexpr int kExitCannotListen = 1;
// Exit status when the first-run set-up fails, or the run's own root
// (--root) is not a folder.
inline constexpr int kExitFirstRunFailed = 2;

class ServerDocument {
public:
    // Loads EnableFileLogging and makes the log and data folders.
    ServerDocument(EventLoop& loop, OperatorInterface& ui);
    ~ServerDocument();
    ServerDocument(const ServerDocument&) = delete;
    ServerDocument& operator=(const ServerDocument&) = delete;

    // The loop everything runs on (the window's timers, the camera's captures).
    EventLoop& loop() { return loop_; }

    // Takes the profile for this server; when another server holds it,
    // says which and ends the program. Done by OnNewDocument when not before.
    bool ClaimProfile();
    // The start sequence: the profile, settings, site configuration, then
    // listening or, on the very first run, the first-run sequence a second
    // later. Nothing is written into the site before the server listens.
    bool OnNewDocument();
    // Listening starts again on the present port and address. A failure is
    // told, and the Options dialog offered to choose others; when nothing
    // works the program ends.
    bool StartListening();
    // One step of idle work; true while more is waiting.
    bool ProcessRequestQueue();
    // Stops accepting and closes idle connections, lets answers and programs
    // in flight finish for up to five seconds, then runs `drained` (which
    // ends the program).
    void Drain(std::function<void()> drained);
    // Closes everything; requests the shutdown cut off are logged.
    void OnCloseDocument();
    // The Options command: the dialog, then its values applied.
    void OnOptions(OptionsMode mode = OptionsMode::Normal);
    // The first run once its delay has passed: listening first, then the
    // starter site. False when it could not finish.
    bool RunFirstTime();
    // The "Emit Default Files" command: the starter site's pages and the
    // upload receiver from the present configuration, then the home page. A
    // page the program did not write as it stands is replaced only when the
    // operator agrees.
    void EmitDefaultFiles();
    // Brings the blocked list in line with its file.
    void RefreshBlockedList();
    // The IP Blocking dialog's OK: its edit is applied to the list as its
    // file holds it now, the list takes the result over and the file is
    // rewritten.
    void FinishBlockingEdit(BlockingEdit edit);
    // The Statistics command starts the StatsApp command line; it is
    // enabled only while file logging is on. A program that cannot be
    // started is reported to the operator; true when it was started.
    bool StatisticsEnabled() const { return settings_.enableFileLogging; }
    bool OnStatistics();

    // What the engine serves with: the listeners' and the requests' server.
    EngineContext& context() { return context_; }
    const ServerSettings& settings() const { return settings_; }
    bool listening() const { return listening_.listening(); }
    bool listeningHttps() const { return https_.listening(); }
    // The HTTPS certificate's fingerprint; empty while HTTPS does not serve.
    std::string certificateFingerprint() const { return https_.fingerprint(); }
    time_t serverStartTime() const { return serverStartTime_; }
    WebView& webView() { return *webView_; }
    // The accounts the credential checks read (the Password Database dialog).
    PasswordDatabase& passwords() { return *passwords_; }
    const BlockedList& blockedList() const { return blockedList_; }
    // The answered requests on their way to the log and the hit records.
    RequestLedger& ledger() { return ledger_; }
    // The hit list's rows: the desktop list is a view over them.
    HitRecords& hitRecords() { return ledger_.hitRecords(); }

private:
    void ShowError(std::string_view text);
    void ReportSettingsProblems();
    // A run's own root (--root) must be a folder: the first run alone makes one.
    bool RunRootIsAFolder();
    void StartCameraIfChosen();
    // The first run's steps once it listens: the site tree, the webcam, the
    // upload receiver, the Options dialog and the starter pages.
    bool SetUpStarterSite();
    // The first run's webcam question.
    void AskAboutWebcam();
    void ApplyOptions(const OptionsValues& values, OptionsMode mode);
    std::vector<ListenFailure> OpenListeners(const std::string& binding, uint32_t port);
    bool RecoverFromListenFailure(const ListenFailure& failure, uint32_t notedPort, const std::string& notedAddress);
    void StopListening();
    // HTTPS, when it is on, beside plain HTTP; a failure is told and plain
    // HTTP serves on.
    void StartHttps();
    // Run each time listening starts: the environment and addresses for
    // programs, and the site's scripts.
    void RefreshSite();
    // Listening has started: the title and the addresses told, and noted in the lock.
    void AnnounceListening();
    void SetTitle();
    void ShowHomePage();
    void ShowQueueStatus(bool serving);
    SiteFiles siteFiles() { return SiteFiles(*webView_, ui_); }

    EventLoop& loop_;
    OperatorInterface& ui_;
    ServerLock lock_;
    ServerSettings settings_;
    std::unique_ptr<WebView> webView_;
    std::unique_ptr<PasswordDatabase> passwords_;
    std::unique_ptr<CredentialChecker> credentials_;
    BlockedList blockedList_;
    RequestLedger ledger_;
    EngineContext context_;
    // Hold the context: destroyed before it.
    std::unique_ptr<ConnectionSet> connections_;
    ListeningSet listening_;
    HttpsListening https_;
    BurstTrimmer trimmer_;
    std::string title_;
    time_t serverStartTime_ = 0;
    // Nested starts of listening: a failure offers the Options dialog,
    // whose new port or address starts listening again from inside.
    int listenDepth_ = 0;
    int queueStatusShown_ = -1;  // 0 "Waiting...", 1 "Serving"
    bool optionsConfirmed_ = false;
    bool closed_ = false;
    // The start's placeholder pictures go in once listening has begun and
    // before it is announced, so nothing served or seen follows them.
    bool placeholdersPending_ = false;
};
