// A ServerContext with fixed answers, for engine tests without a document,
// and a site whose folder lookup answers what the test sets.
#pragma once

#include "server/engine/server_context.h"
#include "server/engine/site_map.h"

#include <map>
#include <utility>
#include <vector>

// A site with nothing exposed.
class EmptySite : public SiteMap {
public:
    // EmptySite answers nothing to every lookup: no folder resolves, no place as sent is found, no
    // executable matches, and listing and executing are refused. A request against it can never
    // reach a file.
    std::optional<ResolvedFolder> ResolveFolder(std::string_view) const override { return std::nullopt; }
    std::optional<ResolvedFolder> PlaceAsSent(std::string_view) const override { return std::nullopt; }
    std::optional<ExecutableRecord> FindExecutable(std::string_view) const override { return std::nullopt; }
    bool AllowListing() const override { return false; }
    bool AllowExecute() const override { return false; }
    std::string UploadFolder() const override { return {}; }
    bool TextFilesAreUtf8() const override { return true; }
    bool ServesHiddenFiles() const override { return false; }
    // Hands back a reference to the member below, so a test that reassigns workingFolder changes
    // what a reference taken earlier reads.
    const std::string& WorkingFolder() const override { return workingFolder; }
    std::vector<FolderRecord> ExposedFolders() const override { return {}; }

    std::string workingFolder = "/nonexistent";
};

// FakeContext fixes the timeouts, keep-alive limits and hostname, block and protection answers.
// Every other answer is read from a public field that a test may set before the engine asks for
// it.
class FakeContext : public ServerContext {
public:
    // The string accessors return references into the fields below, so they stay valid exactly as
    // long as the context does.
    const std::string& ServerName() const override { return serverName; }
    const std::string& SiteAddress() const override { return siteAddress; }
    bool HostnameLookups() const override { return false; }
    uint32_t MaxPostBytes() const override { return maxPostBytes; }
    bool EverythingIsPasswordProtected() const override { return false; }
    uint32_t HeaderTimeoutSeconds() const override { return 60; }
    uint32_t SendTimeoutSeconds() const override { return 60; }
    uint32_t BodyTimeoutSeconds() const override { return 60; }
    uint32_t MinBodyRate() const override { return 500; }
    bool KeepAlive() const override { return true; }
    uint32_t KeepAliveRequests() const override { return 100; }
    uint32_t KeepAliveTimeoutSeconds() const override { return 5; }
    const std::string& BodySpoolFolder() const override { return spoolFolder; }
    // Returns the EmptySite member; FakeSiteContext overrides this to reach its own FakeSite
    // instead.
    const SiteMap& Site() const override { return site; }
    ListingSettings Listing() const override { return listing; }
    uint32_t Port() const override { return port; }
    uint32_t HttpsPort() const override { return httpsPort; }
    bool RedirectToHttps() const override { return redirectToHttps; }
    const std::string& BindingIp() const override { return bindingIp; }
    const std::string& PhpLocation() const override { return phpLocation; }
    const std::vector<std::string>& ProcessEnvironment() const override { return environment; }
    // Answers synchronously: done runs before CheckCredentials returns, with Verdict's result. The
    // third argument and the weak pointer are ignored.
    void CheckCredentials(std::string_view user, std::string_view password, std::string_view, std::weak_ptr<const void>,
                          std::function<void(CredentialCheck)> done) override
    {
        done(Verdict(user, password));
    }
    // Verdict records every attempt first, then looks the user up. With users {"ann": "pw"},
    // ("ann", "pw") gives Accepted, ("ann", "x") gives WrongPassword and ("bob", "pw") gives
    // NoEntry, and checked then holds all three pairs in that order.
    CredentialCheck Verdict(std::string_view user, std::string_view password)
    {
        checked.emplace_back(user, password);
        // The map's key is std::string with the default ordering, so the string_view is turned
        // into a key before find.
        auto found = users.find(std::string(user));
        if (found == users.end())
            return CredentialCheck::NoEntry;
        // A byte-for-byte comparison, so case matters and an empty password matches only an empty
        // stored one.
        return found->second == password ? CredentialCheck::Accepted : CredentialCheck::WrongPassword;
    }
    // No address is ever blocked, whatever the time.
    bool IsBlocked(std::string_view, time_t) override { return false; }
    const TrustedProxies& Proxies() const override { return proxies; }
    // Queued requests are dropped; nothing here ever runs them.
    void QueueRequest(const std::shared_ptr<Request>&) override {}

    EmptySite site;
    ListingSettings listing;
    std::string serverName = "Test/1";
    std::string siteAddress = "127.0.0.1";
    // 4 * 1048576 = 4194304 bytes.
    uint32_t maxPostBytes = 4 * 1048576;
    uint32_t port = 8080;
    uint32_t httpsPort = 0;
    bool redirectToHttps = false;
    std::string bindingIp = "127.0.0.1";
    std::string phpLocation;
    std::string spoolFolder = "/tmp";
    std::vector<std::string> environment;
    // Maps a user name to its password for Verdict. It is empty by default, so every check yields
    // NoEntry until a test fills it.
    std::map<std::string, std::string> users;
    // Each (user, password) pair Verdict saw, in call order, with repeats kept.
    std::vector<std::pair<std::string, std::string>> checked;
    TrustedProxies proxies;
};

// A site whose folder lookup answers `found` (and its place as sent
// `asSent`, else `found`), whatever the path.
class FakeSite : public SiteMap {
public:
    // The path's content plays no part: the path is stored in lastLookup, the call is counted in
    // lookups, and a copy of found is returned.
    std::optional<ResolvedFolder> ResolveFolder(std::string_view lookupPath) const override
    {
        lastLookup = lookupPath;
        ++lookups;
        return found;
    }
    // What is known before anything is opened: not whether it is a folder.
    std::optional<ResolvedFolder> PlaceAsSent(std::string_view lookupPath) const override
    {
        // Records the path like ResolveFolder but does not count it in lookups, so lookups counts
        // ResolveFolder calls alone.
        lastLookup = lookupPath;
        // asSent wins when set; otherwise found is used. For example, with asSent empty and found
        // set with isFolder true, the copy of found comes back with isFolder false, and the stored
        // fields stay as they were.
        std::optional<ResolvedFolder> place = asSent ? asSent : found;
        if (place)
            place->isFolder = false;
        return place;
    }
    // The remainder must equal "/" followed by the name exactly: "/on.exe" finds the first default
    // record, while "on.exe" and "/on.exe/x" find nothing. Among duplicate names the first record
    // wins.
    std::optional<ExecutableRecord> FindExecutable(std::string_view remainder) const override
    {
        for (const ExecutableRecord& entry : executables)
            if (remainder == "/" + entry.name)
                return entry;
        return std::nullopt;
    }
    bool AllowListing() const override { return allowListing; }
    bool AllowExecute() const override { return allowExecute; }
    std::string UploadFolder() const override { return uploadFolder; }
    const std::string& WorkingFolder() const override { return workingFolder; }
    std::vector<FolderRecord> ExposedFolders() const override { return exposed; }
    bool TextFilesAreUtf8() const override { return true; }
    bool ServesHiddenFiles() const override { return false; }
    uint64_t FoldersVersion() const override { return version; }

    std::optional<ResolvedFolder> found;
    std::optional<ResolvedFolder> asSent;  // the place as sent when not `found`'s
    std::vector<ExecutableRecord> executables{{"on.exe", 1}, {"off.exe", 0}};
    bool allowListing = true;
    bool allowExecute = true;
    std::string uploadFolder = "/nonexistent/Incoming";
    std::string workingFolder = "/nonexistent";
    std::vector<FolderRecord> exposed;
    uint64_t version = 0;
    // Mutable because both lookups that write these fields are const methods.
    mutable std::string lastLookup;
    mutable int lookups = 0;  // of ResolveFolder
};

// Requests are never checked against credentials here: resolution reads
// the outcome that parsing recorded.
class FakeSiteContext : public FakeContext {
public:
    // Reaches the FakeSite below, which hides FakeContext's site field; the EmptySite is still
    // there but Site() no longer returns it.
    const SiteMap& Site() const override { return site; }

    FakeSite site;
};
