/*
 * Holds the web server's settings form with the standard folders, the shares and the executables
 * list, and resolves request paths to places on disk. Settings are loaded from the server registry
 * at construction and by Restore. Store writes the form back, then both lists under exclusive file
 * locks. PlaceStandardFolders rebuilds the standard folder records from the working folder and
 * bumps foldersVersion_, which the share edits also bump. Resolution runs MatchFolder to pick a
 * record and remainder, PlaceIn to join and confine the path, and ContainIn to require that it
 * exists when found ignoring case.
 */
#include "site/web_view.h"

#include "settings/data_files.h"
#include "settings/profile_folders.h"
#include "settings/server_settings.h"
#include "support/file_lock.h"
#include "support/files.h"
#include "support/path_lookup.h"
#include "support/user_account.h"

#include <climits>

namespace {

// The upper bound on the post size in megabytes, applied both when loading and when storing.
constexpr uint32_t kMaxPostSizeCapMb = 2048;

struct StandardFolder {
    std::string_view name;  // also the name of its protected flag
    FolderKind kind;
    uint32_t protectedByDefault;
};

// standard_ is filled in this order, so its index i matches index i here. The root comes first,
// which MatchFolder's fallback and Store's loop starting at 1 rely on.
constexpr StandardFolder kStandardFolders[] = {
    {"Root", FolderKind::Root, 0},     {"Share", FolderKind::Share, 0},     {"Incoming", FolderKind::Incoming, 1},
    {"Webcam", FolderKind::Webcam, 0}, {"Scripts", FolderKind::Scripts, 0}, {"Images", FolderKind::Images, 0},
};

// Kept as the number stored, so that a hand-written value other than 1
// stays as it is when the form is stored.
NumberSetting ProtectedValue(const StandardFolder& folder)
{
    return {folder.name, folder.protectedByDefault};
}

std::string WithoutFinalSlashes(std::string_view folder)
{
    // A lone "/" is kept, so the filesystem root survives; "/srv/site//" becomes "/srv/site".
    while (folder.size() > 1 && folder.ends_with('/'))
        folder.remove_suffix(1);
    return std::string(folder);
}

std::string DefaultWorkingFolder()
{
    return JoinPath(profile::DocumentsDir(), "My WebPages");
}

// Earlier versions stored these as the owner's name and address until
// someone set them: stored so, they mean that nothing is set. They stay in
// the settings file until the owner sets a value.
constexpr std::string_view kUnsetUserName = "USER_NAME";
constexpr std::string_view kUnsetUserEmail = "USER_EMAIL";

// A profile without an owner's name takes the account's; the placeholder
// only when the account has no name at all.
std::string DefaultUserName()
{
    std::string name = AccountDisplayName();
    return name.empty() ? std::string(kUnsetUserName) : name;
}

std::string UnlessUnset(std::string stored, std::string_view unset, std::string fallback)
{
    return stored == unset ? fallback : stored;
}

}  // namespace

WebView::WebView() : foldersFile_(SharedFoldersFilePath()), executablesFile_(ExecutablesFilePath())
{
    LoadSettings();
    executables_.Read(executablesFile_, ScriptsFolder());
    shares_.Read(foldersFile_);
}

void WebView::LoadSettings()
{
    SettingsStore& store = ServerRegistry();
    // The stored folder is saved back only when trimming changed it, so "/x/" is rewritten once as
    // "/x".
    std::string folder = Load(store, setting::kWorkingFolder, DefaultWorkingFolder());
    form_.workingFolder = WithoutFinalSlashes(folder);
    if (form_.workingFolder != folder)
        Save(store, setting::kWorkingFolder, form_.workingFolder);
    // A command-line folder applies to this run only. It replaces the folder after the save above,
    // so it never reaches the registry here.
    if (const std::optional<std::string>& root = CommandLineOverrides().workingFolder)
        form_.workingFolder = WithoutFinalSlashes(*root);
    // Placement must follow the final working folder, since each standard folder's path is built
    // from it.
    PlaceStandardFolders();

    SettingsStore flags = store.SubKey(setting::kStandardFoldersKey);
    for (size_t i = 0; i < standard_.size(); ++i)
        standard_[i].isProtected = Load(flags, ProtectedValue(kStandardFolders[i]));

    const std::string accountName = DefaultUserName();
    // Both a missing value and a stored placeholder give the account name, so the owner sees it
    // until they set another.
    form_.userName = UnlessUnset(Load(store, setting::kUserName, accountName), kUnsetUserName, accountName);
    form_.userEmail = UnlessUnset(Load(store, setting::kUserEmail), kUnsetUserEmail, "");
    form_.emitUpcatchScript = Load(store, setting::kEmitUpcatchScript);
    form_.maxPostSizeMb = Load(store, setting::kMaxPostSizeMb);
    // A stored value above the cap is cut and saved; 4096, for example, becomes 2048.
    if (form_.maxPostSizeMb > kMaxPostSizeCapMb) {
        form_.maxPostSizeMb = kMaxPostSizeCapMb;
        Save(store, setting::kMaxPostSizeMb, form_.maxPostSizeMb);
    }
    form_.everythingIsPasswordProtected = Load(store, setting::kEverythingIsPasswordProtected);
    form_.listingIsTooCute = Load(store, setting::kListingIsTooCute);
    form_.listingStyle = LoadListingStyle(store);
    form_.allowFolderDownload = Load(store, setting::kAllowFolderDownload);
    form_.allowListing = Load(store, setting::kAllowListing);
    form_.allowExecute = Load(store, setting::kAllowExecute);
    form_.textFilesAreUtf8 = Load(store, setting::kTextFilesAreUtf8);
    form_.serveHiddenFiles = Load(store, setting::kServeHiddenFiles);
    form_.compress = Load(store, setting::kCompress);
}

void WebView::PlaceStandardFolders()
{
    ++foldersVersion_;
    for (size_t i = 0; i < standard_.size(); ++i) {
        const StandardFolder& folder = kStandardFolders[i];
        bool root = folder.kind == FolderKind::Root;
        // The root gets an empty name. MatchFolder skips it by kind and reaches it only as the
        // fallback.
        standard_[i].name = root ? "" : folder.name;
        standard_[i].folder = root ? form_.workingFolder : JoinPath(form_.workingFolder, folder.name);
        standard_[i].kind = folder.kind;
    }
}

// A standard folder's name is found in the working folder ignoring case,
// like every other component of a path ("scripts" serves as "Scripts").
std::string WebView::FolderOnDisk(const FolderRecord& record) const
{
    // Root and share folders are used as written; only the named standard folders are searched for
    // on disk.
    if (record.kind == FolderKind::Root || record.kind == FolderKind::Additional)
        return record.folder;
    std::optional<std::string> name = FindNameIgnoringCase(form_.workingFolder, record.name);
    // When no entry matches ignoring case, the path built by PlaceStandardFolders is returned
    // unchanged.
    return name ? JoinPath(form_.workingFolder, *name) : record.folder;
}

std::string WebView::ScriptsFolder() const
{
    return FolderOnDisk(standard_[kScriptsIndex]);
}

std::string WebView::UploadFolder() const
{
    return FolderOnDisk(standard_[kIncomingIndex]);
}

std::vector<FolderRecord> WebView::ExposedFolders() const
{
    // The standard folders come first, with their on-disk spelling, then the shares in list order.
    std::vector<FolderRecord> folders(standard_.begin(), standard_.end());
    for (FolderRecord& folder : folders)
        folder.folder = FolderOnDisk(folder);
    folders.insert(folders.end(), shares_.records().begin(), shares_.records().end());
    return folders;
}

// ---- resolution ------------------------------------------------------------

std::optional<WebView::FolderMatch> WebView::MatchFolder(std::string_view lookupPath) const
{
    // A NUL would end the path early on its way to the system.
    if (lookupPath.find('\0') != std::string_view::npos)
        return std::nullopt;
    // Shares are tried before standard folders, so a share named "Scripts/" shadows the Scripts
    // folder.
    if (std::optional<ShareList::Match> share = shares_.Find(lookupPath))
        return FolderMatch{share->record, share->remainder};

    size_t slash = lookupPath.find('/');
    std::string_view first = lookupPath.substr(0, slash);
    for (const FolderRecord& folder : standard_) {
        if (folder.kind != FolderKind::Root && EqualsIgnoreCase(first, folder.name)) {
            // For "Images/a/b.gif" the record is Images and the remainder "a/b.gif"; "Images"
            // alone leaves an empty remainder.
            std::string_view rest = slash == std::string_view::npos ? std::string_view() : lookupPath.substr(slash + 1);
            return FolderMatch{&folder, rest};
        }
    }
    // Other folders under the root are reached only as shares.
    if (slash != std::string_view::npos)
        return std::nullopt;
    // A single component with no slash, such as "index.html", falls to the root with the whole
    // path as its remainder.
    return FolderMatch{&standard_[0], lookupPath};
}

std::optional<ResolvedFolder> WebView::ResolveFolder(std::string_view lookupPath) const
{
    std::optional<FolderMatch> match = MatchFolder(lookupPath);
    return match ? Contain(*match->record, match->remainder) : std::nullopt;
}

std::optional<ResolvedFolder> WebView::PlaceAsSent(std::string_view lookupPath) const
{
    std::optional<FolderMatch> match = MatchFolder(lookupPath);
    // Unlike ResolveFolder, this does not require the place to exist, and it uses the folder
    // exactly as recorded.
    return match ? PlaceIn(match->record->folder, *match->record, match->remainder) : std::nullopt;
}

// The record's folder as written, else as found on disk ignoring case.
std::optional<ResolvedFolder> WebView::Contain(const FolderRecord& record, std::string_view remainder) const
{
    // The folder as written is tried first. The case-blind spelling is tried only when that fails
    // and the spelling differs.
    if (std::optional<ResolvedFolder> found = ContainIn(record.folder, record, remainder))
        return found;
    std::string onDisk = FolderOnDisk(record);
    return onDisk == record.folder ? std::nullopt : ContainIn(onDisk, record, remainder);
}

// Joins the folder and the remainder and folds "." and "..", accepting the
// result only inside that folder.
std::optional<ResolvedFolder> WebView::PlaceIn(std::string_view folder, const FolderRecord& record,
                                               std::string_view remainder) const
{
    if (remainder.starts_with('/'))
        remainder.remove_prefix(1);
    std::string base = NormalizePath(folder);
    std::string joined = JoinPath(base, remainder);
    if (joined.size() >= PATH_MAX)
        return std::nullopt;
    std::string full = NormalizePath(std::move(joined));
    // After folding, a ".." that climbs out makes the path shorter or different. With base
    // "/srv/site", "../etc" gives "/srv/etc", which is refused here.
    if (full.size() < base.size() || !full.starts_with(base))
        return std::nullopt;
    // With base "/srv/site", the path "/srv/sitex/a" passes the prefix test but fails here because
    // the next character is not "/".
    if (full.size() > base.size() && !base.ends_with('/') && full[base.size()] != '/')
        return std::nullopt;  // a sibling whose name merely begins with the folder's

    std::string_view inside = std::string_view(full).substr(base.size());
    // Hidden components are judged only below the folder, so a hidden folder within the share's
    // own path does not block serving.
    if (!form_.serveHiddenFiles && HasHiddenComponent(inside))
        return std::nullopt;
    std::string rest(inside);
    // A remainder that resolves to the folder itself gets a final "/"; "/srv/site" becomes
    // "/srv/site/".
    if (rest.empty() && !full.ends_with('/'))
        full.push_back('/');  // the folder itself
    return ResolvedFolder{record, std::move(rest), std::move(full), false, std::move(base)};
}

// The place, accepted only when it names something on disk, each component
// found ignoring case.
std::optional<ResolvedFolder> WebView::ContainIn(std::string_view folder, const FolderRecord& record,
                                                 std::string_view remainder) const
{
    std::optional<ResolvedFolder> place = PlaceIn(folder, record, remainder);
    if (!place)
        return std::nullopt;
    std::string_view inside = place->remainder;
    // The place's folder field holds the normalized base. The remainder is looked up under it
    // component by component, and the path found replaces fullPath.
    std::optional<FoundPath> found = FindPathIgnoringCase(place->folder,
                                                          inside.starts_with('/') ? inside.substr(1) : inside);
    if (!found)
        return std::nullopt;
    place->fullPath = std::move(found->path);
    place->isFolder = found->isFolder;
    return place;
}

std::optional<ExecutableRecord> WebView::FindExecutable(std::string_view remainder) const
{
    return executables_.Find(remainder);
}

// ---- the dialog's operations -----------------------------------------------

void WebView::SetWorkingFolder(std::string_view folder)
{
    // Only the form and the standard folder records change; nothing reaches the registry until
    // Store.
    form_.workingFolder = WithoutFinalSlashes(folder);
    PlaceStandardFolders();
}

std::string WebView::ProtectedText(const FolderRecord& share) const
{
    if (share.isProtected)
        return "true";
    // When everything is protected by default, an unprotected share's text shows that default.
    return form_.everythingIsPasswordProtected ? "false (true by default)" : "false";
}

std::optional<std::string> WebView::AddShare(std::string_view name, std::string_view folder, bool isProtected)
{
    if (std::optional<std::string> problem = ShareList::InputProblem(name, folder))
        return problem;
    FolderRecord share = ShareList::MakeShare(name, folder, isProtected);
    if (std::optional<std::string> conflict = shares_.Conflict(share, form_.workingFolder))
        return conflict;
    shares_.Append(std::move(share));
    // foldersVersion_ rises here only on success, while DeleteShare and ToggleShareProtection
    // raise it even when no share matched.
    ++foldersVersion_;
    return std::nullopt;
}

bool WebView::DeleteShare(std::string_view name)
{
    ++foldersVersion_;
    return shares_.Delete(name);
}

bool WebView::ToggleShareProtection(std::string_view name)
{
    ++foldersVersion_;
    return shares_.ToggleProtection(name);
}

void WebView::RefreshExecutables()
{
    executables_.Read(executablesFile_, ScriptsFolder());
}

void WebView::MarkRunnable(std::string_view name)
{
    // The lock is held across the read, the change and the write, so a change another process
    // makes between them is not lost.
    FileLock lock = FileLock::Exclusive(executablesFile_);
    executables_.Read(executablesFile_, ScriptsFolder());
    std::optional<ExecutableRecord> entry = executables_.Find(name);
    // The flag is only ever turned on: an entry that is already runnable stays as it is, and a
    // name that is not listed is ignored.
    if (entry && !entry->runAsProgram)
        executables_.Toggle(entry->name);
    executables_.Write(executablesFile_, ScriptsFolder());
}

void WebView::Store(const WebViewForm& form)
{
    // The whole form is copied, then the folder and post size are normalized the same way
    // LoadSettings does it.
    form_ = form;
    form_.workingFolder = WithoutFinalSlashes(form.workingFolder);
    form_.maxPostSizeMb = std::min(form.maxPostSizeMb, kMaxPostSizeCapMb);
    PlaceStandardFolders();

    SettingsStore& store = ServerRegistry();
    Save(store, setting::kWorkingFolder, form_.workingFolder);
    Save(store, setting::kUserName, form_.userName);
    Save(store, setting::kUserEmail, form_.userEmail);
    Save(store, setting::kListingIsTooCute, form_.listingIsTooCute);
    Save(store, setting::kListingStyle, static_cast<uint32_t>(form_.listingStyle));
    Save(store, setting::kEmitUpcatchScript, form_.emitUpcatchScript);
    Save(store, setting::kMaxPostSizeMb, form_.maxPostSizeMb);
    Save(store, setting::kEverythingIsPasswordProtected, form_.everythingIsPasswordProtected);
    Save(store, setting::kAllowListing, form_.allowListing);
    Save(store, setting::kAllowExecute, form_.allowExecute);
    SettingsStore flags = store.SubKey(setting::kStandardFoldersKey);
    for (size_t i = 1; i < standard_.size(); ++i)  // the root's flag is never written
        Save(flags, ProtectedValue(kStandardFolders[i]), standard_[i].isProtected);

    // Each lock lasts until the function returns, so the executables lock is still held while the
    // shares are written.
    FileLock executables = FileLock::Exclusive(executablesFile_);
    executables_.Write(executablesFile_, ScriptsFolder());
    FileLock folders = FileLock::Exclusive(foldersFile_);
    shares_.Write(foldersFile_);
}

void WebView::Restore()
{
    LoadSettings();
    FileLock folders = FileLock::Exclusive(foldersFile_);
    // Reading then writing again removes broken lines, duplicates and missing folders from the
    // file itself.
    shares_.Read(foldersFile_);
    shares_.Write(foldersFile_);
    FileLock executables = FileLock::Exclusive(executablesFile_);
    // The executables are read against the Scripts folder of the reloaded working folder and
    // written back under the same lock.
    executables_.Read(executablesFile_, ScriptsFolder());
    executables_.Write(executablesFile_, ScriptsFolder());
}
