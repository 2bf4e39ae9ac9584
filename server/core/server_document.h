// The server document: owns the running server (settings copies, listener,
// connections, the queue of answered requests, the site configuration),
// starts and restarts listening, and does the queued work in idle time.
#pragma once

#include "server/core/access_log.h"
#include "server/core/blocked_list.h"
#include "server/core/blocked_list_edit.h"
#include "server/core/hit_records.h"
#include "server/core/operator_interface.h"
#include "server/core/server_lock.h"
#include "settings/server_settings.h"
#include "server/engine/server_context.h"
#include "support/memory_trim.h"

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Listener;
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

class ServerDocument : public ServerContext {
public:
    // Loads EnableFileLogging and makes the log and data folders.
    ServerDocument(EventLoop& loop, OperatorInterface& ui);
    ~ServerDocument() override;

    // The loop everything runs on (the window's timers, the camera's captures).
    EventLoop& loop() { return loop_; }

    // Takes the profile for this server; when another server holds it,
    // says which and ends the program. Done by OnNewDocument when not before.
    bool ClaimProfile();
    // The start sequence: the profile, settings, site configuration, then
    // listening or, on the very first run, the first-run sequence a second
    // later. Nothing is written into the site before the server listens.
    bool OnNewDocument();
    bool StartListening();
    void SetTitle();
    void SetTitle(std::string_view text);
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
    bool RunFirstTime();
    void SetServerName(std::string_view name);
    // Run each time listening starts: the environment for programs and the
    // site's scripts.
    void RefreshSite();
    // The "Emit Default Files" command: the starter site's pages and the
    // upload receiver from the present configuration, then the home page. A
    // page the program did not write as it stands is replaced only when the
    // operator agrees (the first run keeps it without asking).
    enum class ChangedPages { Keep, AskToReplace };
    void EmitDefaultFiles(ChangedPages changed = ChangedPages::AskToReplace);
    // Brings the blocked list in line with its file.
    void RefreshBlockedList();
    // The IP Blocking dialog's OK: its edit is applied to the list as its
    // file holds it now, the list takes the result over and the file is
    // rewritten.
    void FinishBlockingEdit(BlockingEdit edit);
    // Appends the request's access log line while file logging is on.
    void WriteLogLine(const Request& request);
    // The Statistics command starts the StatsApp command line; it is
    // enabled only while file logging is on. A program that cannot be
    // started is reported to the operator; true when it was started.
    bool StatisticsEnabled() const { return settings_.enableFileLogging; }
    bool OnStatistics();

    // ServerContext
    const std::string& ServerName() const override { return settings_.serverName; }
    std::string SiteAddress() const override;
    bool HostnameLookups() const override { return settings_.hostnameLookups; }
    uint32_t MaxPostBytes() const override;
    bool EverythingIsPasswordProtected() const override;
    uint32_t HeaderTimeoutSeconds() const override { return settings_.headerTimeoutSeconds; }
    uint32_t SendTimeoutSeconds() const override { return settings_.sendTimeoutSeconds; }
    uint32_t BodyTimeoutSeconds() const override { return settings_.bodyTimeoutSeconds; }
    uint32_t MinBodyRate() const override { return settings_.minBodyRate; }
    bool KeepAlive() const override { return settings_.keepAlive; }
    uint32_t KeepAliveRequests() const override { return settings_.keepAliveRequests; }
    uint32_t KeepAliveTimeoutSeconds() const override { return settings_.keepAliveTimeoutSeconds; }
    const std::string& BodySpoolFolder() const override { return dataFolder_; }
    const SiteMap& Site() const override;
    ListingSettings Listing() const override;
    uint32_t Port() const override { return settings_.port; }
    // Programs are told an address a browser can open: with a wildcard
    // binding, the machine's own.
    const std::string& BindingIp() const override { return programServerName_; }
    const std::string& PhpLocation() const override { return settings_.phpLocation; }
    const std::vector<std::string>& ProcessEnvironment() const override { return environment_; }
    void CheckCredentials(std::string_view user, std::string_view password, std::string_view address,
                          std::weak_ptr<const void> client, std::function<void(CredentialCheck)> done) override;
    bool IsBlocked(std::string_view address, time_t when) override;
    void QueueRequest(const std::shared_ptr<Request>& request) override;

    const ServerSettings& settings() const { return settings_; }
    bool listening() const { return listener_ != nullptr; }
    time_t serverStartTime() const { return serverStartTime_; }
    size_t queuedRequests() const { return queue_.size(); }
    const std::string& title() const { return title_; }
    WebView& webView() { return *webView_; }
    // The accounts the credential checks read (the Password Database dialog).
    PasswordDatabase& passwords() { return *passwords_; }
    const BlockedList& blockedList() const { return blockedList_; }
    // The hit list's rows: the desktop list is a view over them.
    HitRecords& hitRecords() { return hitRecords_; }

private:
    void ShowError(std::string_view text);
    void ReportSettingsProblems();
    void WaitForConnections(int64_t deadlineMs, std::function<void()> drained);
    bool RecoverFromListenFailure(int error, uint32_t notedPort, const std::string& notedAddress);
    void StopListening();
    // Listening has started: the title and the addresses told, and noted in the lock.
    void AnnounceListening();
    // A run's own root (--root) must be a folder: the first run alone makes one.
    bool RunRootIsAFolder();
    void StartCameraIfChosen();
    void ApplyOptions(const OptionsValues& values, OptionsMode mode);
    void ShowQueueStatus(bool serving);
    // Takes the finished requests' records into the hit records, in batches.
    void MergeFinishedHits();
    // The first run's steps once it listens: the site tree, the webcam, the
    // upload receiver, the Options dialog and the starter pages.
    bool SetUpStarterSite();
    // The site tree in the working folder; tells the operator when a folder
    // cannot be made, and which of the owner's files were kept.
    bool PrepareSite();
    void ReportKeptFiles(const std::vector<std::string>& names);
    void ShowHomePage();
    // The first run's webcam question.
    void AskAboutWebcam();
    void WriteUploadReceiver();
    // Takes a fresh copy of the process environment for programs to start.
    void CaptureEnvironment();

    EventLoop& loop_;
    OperatorInterface& ui_;
    ServerLock lock_;
    ServerSettings settings_;
    std::unique_ptr<WebView> webView_;
    std::unique_ptr<PasswordDatabase> passwords_;
    std::unique_ptr<CredentialChecker> credentials_;
    std::unique_ptr<ConnectionSet> connections_;
    std::unique_ptr<Listener> listener_;
    std::deque<std::shared_ptr<Request>> queue_;
    std::vector<std::string> environment_;
    std::string dataFolder_;  // of the profile; program bodies are spooled there
    BlockedList blockedList_;
    AccessLog accessLog_;
    HitRecords hitRecords_;
    std::vector<HitRecord> finishedHits_;  // waiting for the next batch
    int64_t lastHitBatchMs_ = INT64_MIN / 2;
    uint64_t hitBatchTimer_ = 0;  // the loop's timer for the next batch, or 0
    BurstTrimmer trimmer_;
    std::string title_;
    std::string programServerName_ = "127.0.0.1";
    time_t serverStartTime_ = 0;
    int queueStatusShown_ = -1;  // 0 "Waiting...", 1 "Serving"
    bool optionsConfirmed_ = false;
    bool closed_ = false;
    // The start's placeholder pictures go in once listening has begun and
    // before it is announced, so nothing served or seen follows them.
    bool placeholdersPending_ = false;
};
