// The site configuration: the working folder (the site's root), the
// standard folders, the additional shares, the runnable scripts, the owner's
// name and address, and the switches that govern access to all of it. One
// object for the program's life; the engine reads it live through SiteMap,
// and the "Web View" dialog edits it through the operations below.
#pragma once

#include "server/engine/site_map.h"
#include "settings/server_settings.h"
#include "site/executables.h"
#include "site/shares.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the dialog shows in its fields and stores on OK.
struct WebViewForm {
    std::string workingFolder;
    std::string userName;
    std::string userEmail;
    bool listingIsTooCute = false;
    ListingStyle listingStyle = ListingStyle::Classic;
    bool allowFolderDownload = true;
    bool emitUpcatchScript = true;
    uint32_t maxPostSizeMb = 4;
    bool everythingIsPasswordProtected = false;
    bool allowListing = true;
    bool allowExecute = true;
    bool textFilesAreUtf8 = true;
    bool serveHiddenFiles = false;
    bool compress = true;
};

class WebView : public SiteMap {
public:
    // Loads everything, each value with its default written back when missing.
    WebView();

    // SiteMap
    std::optional<ResolvedFolder> ResolveFolder(std::string_view lookupPath) const override;
    std::optional<ResolvedFolder> PlaceAsSent(std::string_view lookupPath) const override;
    std::optional<ExecutableRecord> FindExecutable(std::string_view remainder) const override;
    bool AllowListing() const override { return form_.allowListing; }
    bool AllowExecute() const override { return form_.allowExecute; }
    std::string UploadFolder() const override;
    const std::string& WorkingFolder() const override { return form_.workingFolder; }
    std::vector<FolderRecord> ExposedFolders() const override;
    bool TextFilesAreUtf8() const override { return form_.textFilesAreUtf8; }
    bool ServesHiddenFiles() const override { return form_.serveHiddenFiles; }
    bool CompressesText() const override { return form_.compress; }
    uint64_t FoldersVersion() const override { return foldersVersion_; }

    // The owner's name and address as the pages and the dialog show them:
    // the placeholders earlier versions stored ("USER_NAME", "USER_EMAIL")
    // count as unset, giving the account's name and no address.
    const std::string& UserName() const { return form_.userName; }
    const std::string& UserEmail() const { return form_.userEmail; }
    bool EmitUpcatchScript() const { return form_.emitUpcatchScript; }
    bool ListingIsTooCute() const { return form_.listingIsTooCute; }
    bool EverythingIsPasswordProtected() const { return form_.everythingIsPasswordProtected; }
    uint32_t MaxPostBytes() const { return form_.maxPostSizeMb * kBytesPerMb; }
    // Root, Share, Incoming, Webcam, Scripts, Images.
    const std::array<FolderRecord, 6>& StandardFolders() const { return standard_; }
    const std::vector<FolderRecord>& AdditionalShares() const { return shares_.records(); }
    const std::vector<ExecutableRecord>& Executables() const { return executables_.entries(); }
    std::string ScriptsFolder() const;

    // ---- what the "Web View" dialog does ----
    const WebViewForm& Form() const { return form_; }
    // Check boxes that act at once.
    void SetAllowListing(bool on) { form_.allowListing = on; }
    void SetEverythingIsPasswordProtected(bool on) { form_.everythingIsPasswordProtected = on; }
    void SetAllowExecute(bool on) { form_.allowExecute = on; }
    // "Browse", and the first run's root folder dialog.
    void SetWorkingFolder(std::string_view folder);
    // The shares list's protected column.
    std::string ProtectedText(const FolderRecord& share) const;
    // Adding a share: the input check of the share dialog, then the clash
    // check; the message to show, or nothing when the share was appended.
    std::optional<std::string> AddShare(std::string_view name, std::string_view folder, bool isProtected);
    bool DeleteShare(std::string_view name);
    bool ToggleShareProtection(std::string_view name);
    void ToggleExecutable(std::string_view name) { executables_.Toggle(name); }
    // The dialog opens with the executables read and scanned again.
    void RefreshExecutables();
    // A program the site itself placed in the scripts folder: the list is
    // read and scanned again, the entry made runnable and the file written.
    void MarkRunnable(std::string_view name);
    // The list files are written under their FileLock, read and written
    // together where both happen.
    // OK: the form's values to the settings store, then both list files.
    void Store(const WebViewForm& form);
    // Cancel: back to what is stored, with both list files written back.
    void Restore();

private:
    static constexpr uint32_t kBytesPerMb = 1048576;
    static constexpr size_t kIncomingIndex = 2;
    static constexpr size_t kScriptsIndex = 4;

    void LoadSettings();
    void PlaceStandardFolders();
    std::string FolderOnDisk(const FolderRecord& record) const;
    // The exposed folder a lookup path falls into, and the rest of the path.
    struct FolderMatch {
        const FolderRecord* record;
        std::string_view remainder;
    };
    std::optional<FolderMatch> MatchFolder(std::string_view lookupPath) const;
    std::optional<ResolvedFolder> PlaceIn(std::string_view folder, const FolderRecord& record,
                                          std::string_view remainder) const;
    std::optional<ResolvedFolder> Contain(const FolderRecord& record, std::string_view remainder) const;
    std::optional<ResolvedFolder> ContainIn(std::string_view folder, const FolderRecord& record,
                                            std::string_view remainder) const;

    WebViewForm form_;
    std::array<FolderRecord, 6> standard_;
    ShareList shares_;
    ExecutableList executables_;
    std::string foldersFile_;
    std::string executablesFile_;
    uint64_t foldersVersion_ = 0;
};
