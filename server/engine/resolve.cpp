#include "server/engine/resolve.h"

#include "server/engine/answer.h"
#include "server/engine/real_folders.h"
#include "server/engine/refused_folders.h"
#include "server/engine/request.h"
#include "server/engine/server_context.h"
#include "server/engine/site_map.h"
#include "support/event_loop.h"
#include "support/files.h"
#include "support/path_lookup.h"
#include "support/url.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

constexpr std::string_view kDefaultDocuments[] = {"index.html",   "index.htm",   "index.php",
                                                  "default.html", "default.htm", "default.php"};

bool IsListable(FolderKind kind)
{
    return kind == FolderKind::Share || kind == FolderKind::Incoming || kind == FolderKind::Additional;
}

bool EndsWithIgnoreCase(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && EqualsIgnoreCase(text.substr(text.size() - tail.size()), tail);
}

int ResolveFolderTarget(Request& request, const SiteMap& site, const RefusedFolders& refused)
{
    if (!request.filePath.ends_with("/"))
        request.filePath.push_back('/');
    FolderKind kind = request.folder.kind;
    if (kind == FolderKind::Additional && refused.Covers(request.filePath))
        return 403;
    if (!request.path.ends_with("/"))
        request.path.push_back('/');
    if (kind == FolderKind::Scripts)
        return 403;
    if (IsListable(kind)) {
        if (!site.AllowListing())
            return 403;
        request.listingGranted = true;
    }
    return 200;
}

int ResolveFileTarget(Request& request, const SiteMap& site, const RefusedFolders& refused, std::string_view remainder)
{
    FolderKind kind = request.folder.kind;
    if (kind == FolderKind::Additional && refused.Covers(request.filePath))
        return 403;
    if (IsListable(kind) && !site.AllowListing())
        return 403;
    if (kind == FolderKind::Scripts) {
        if (!site.AllowExecute())
            return 403;
        std::optional<ExecutableRecord> entry = site.FindExecutable(remainder);
        if (!entry || !entry->runAsProgram)
            return 403;
        request.executable = *entry;
        request.executable.runAsProgram = 1;
    }
    if (kind == FolderKind::Webcam && EndsWithIgnoreCase(remainder, "bmp"))
        return 403;
    return 200;
}

// The exposed folder a real path falls into is the deepest that holds it:
// whichever folder the request went through, a file of a protected folder
// (reached through a link, or through an open folder that holds it) asks
// for credentials.
bool LeadsIntoProtectedFolder(const std::string& realPath, const std::vector<RealFolders::Folder>& folders)
{
    size_t deepest = 0;
    bool isProtected = false;
    for (const RealFolders::Folder& folder : folders) {
        if (folder.real.empty() || !IsSameOrInside(realPath, folder.real) || folder.real.size() < deepest)
            continue;
        // Two records of the same folder: the protected one holds.
        isProtected = (folder.real.size() == deepest && isProtected) || folder.isProtected;
        deepest = folder.real.size();
    }
    return isProtected;
}

RealFolders& FreshRealFolders(const SiteMap& site, const RefusedFolders& refused)
{
    static RealFolders realFolders;
    realFolders.Refresh(site, refused, EventLoop::NowMs());
    return realFolders;
}

struct OpenedTarget {
    UniqueFd descriptor;
    std::string realPath;  // where it lies, links followed; empty when unknown
    struct stat status {};
    // The exposed folder's place it lies below without a link, if so.
    const RealFolders::Place* beneath = nullptr;
};

// A folder known to be one is opened as a place; anything else for reading
// (without waiting, and never as a controlling terminal, whatever a link
// made it), which opens a folder that may be read just as well.
constexpr int kPlaceFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

OpenedTarget WithItsRealPath(UniqueFd descriptor)
{
    std::string realPath = descriptor ? PathOfDescriptor(descriptor.get()) : std::string();
    return {std::move(descriptor), std::move(realPath)};
}

OpenedTarget OpenFrom(const ResolvedFolder& resolved, RealFolders& realFolders, int flags)
{
    std::string_view path(resolved.fullPath);
    bool fromFolder = !resolved.folder.empty() && path.starts_with(resolved.folder);
    if (fromFolder)
        path.remove_prefix(resolved.folder.size());
    while (fromFolder && path.starts_with('/'))
        path.remove_prefix(1);
    std::string relative = path.empty() ? "." : std::string(path);
    if (!fromFolder)
        return WithItsRealPath(OpenFollowingLinks(AT_FDCWD, relative, flags));

    const RealFolders::Place& folder = realFolders.Open(resolved.folder);
    while (path.ends_with('/'))
        path.remove_suffix(1);
    if (!folder.real.empty() && IsPlainRelativePath(path)) {
        if (UniqueFd target = OpenBeneathWithoutLinks(folder.descriptor.get(), relative, flags))
            return {std::move(target), path.empty() ? folder.real : JoinPath(folder.real, path), {}, &folder};
    }
    return WithItsRealPath(OpenFollowingLinks(folder.descriptor.get(), relative, flags));
}

// Opens the target from its exposed folder's descriptor, links followed.
// Most targets are reached without any link: opened so, they lie where the
// folder does, followed by their path, and the kernel need not be asked
// where that is. Invalid when it cannot be opened or its status read.
OpenedTarget OpenTarget(const ResolvedFolder& resolved, RealFolders& realFolders, int flags)
{
    OpenedTarget opened = OpenFrom(resolved, realFolders, flags);
    if (opened.descriptor && ::fstat(opened.descriptor.get(), &opened.status) != 0)
        opened.descriptor = UniqueFd();
    return opened;
}

// Applies the refused folders and the folders' protection to where the
// opened target really lies. 0 when both let it pass, else the status.
// Below a place, only the folders near it can hold the target.
int JudgeRealPath(const OpenedTarget& opened, const Request& request, const RealFolders& realFolders)
{
    const std::string& realPath = opened.realPath;
    const RefusedFolders& refused = opened.beneath ? opened.beneath->refusedNear : realFolders.refused();
    if (realPath.empty() || refused.CoversRealPath(realPath, realFolders.root()))
        return 403;
    const std::vector<RealFolders::Folder>& exposed = opened.beneath ? opened.beneath->exposedNear
                                                                     : realFolders.exposed();
    if (!request.authenticated && LeadsIntoProtectedFolder(realPath, exposed))
        return 401;
    return 0;
}

// Any visitor may upload there: whatever name reaches such a file, it is
// served as it is, never run with the owner's rights.
bool LiesInUploadFolder(const std::string& realPath, const SiteMap& site)
{
    std::string upload = RealPath(site.UploadFolder());
    return !upload.empty() && realPath != upload && IsSameOrInside(realPath, upload);
}

// The first default document the folder holds, its name in any case.
std::optional<std::string_view> FindDefaultDocument(const std::string& folder)
{
    std::optional<size_t> found = FindFirstNameIgnoringCase(folder, kDefaultDocuments);
    if (!found)
        return std::nullopt;
    return kDefaultDocuments[*found];
}

}  // namespace

bool NamesFolder(const Request& request)
{
    return request.fileAttributes != 0xFFFFFFFF && (request.fileAttributes & file_attributes::kDirectory);
}

Resolution Resolve(Request& request, const SiteMap& site, bool everythingIsPasswordProtected,
                   const RefusedFolders& refused)
{
    if (!request.path.starts_with("/"))
        return {404};
    // As sent: of "Notes.txt" and "notes.txt" each link finds its own file.
    // Most requests name their target as it is on disk: opening it is the
    // look-up, and only what cannot be opened so is looked for ignoring case.
    // Judged once open: a link swapped in after the judgement cannot change
    // what is answered.
    std::string_view lookupPath = std::string_view(request.path).substr(1);
    RealFolders& realFolders = FreshRealFolders(site, refused);
    std::optional<ResolvedFolder> resolved = site.PlaceAsSent(lookupPath);
    if (!resolved)
        return {404};
    OpenedTarget opened = OpenTarget(*resolved, realFolders, kReadFlags);
    if (opened.descriptor) {
        resolved->isFolder = S_ISDIR(opened.status.st_mode);
    } else {
        resolved = site.ResolveFolder(lookupPath);
        if (!resolved)
            return {404};
        opened = OpenTarget(*resolved, realFolders, resolved->isFolder ? kPlaceFlags : kReadFlags);
    }
    request.folder = std::move(resolved->record);
    request.filePath = std::move(resolved->fullPath);
    request.fileAttributes = resolved->isFolder ? file_attributes::kDirectory : file_attributes::kNormal;

    int status = resolved->isFolder ? ResolveFolderTarget(request, site, refused)
                                    : ResolveFileTarget(request, site, refused, resolved->remainder);
    if (status != 200)
        return {status};
    if ((everythingIsPasswordProtected || request.folder.isProtected) && !request.authenticated)
        return {401};

    // "x.PHP" on disk is a PHP page too.
    if (!resolved->isFolder && EndsWithIgnoreCase(request.filePath, "php")) {
        request.runThroughPhp = true;
        request.executable.runAsProgram = 1;
    }
    if (!opened.descriptor)
        return {resolved->isFolder ? 404 : 200};  // a file: the responder answers 503
    if (int refusal = JudgeRealPath(opened, request, realFolders))
        return {refusal};
    if (request.executable.runAsProgram && LiesInUploadFolder(opened.realPath, site)) {
        request.runThroughPhp = false;
        request.executable.runAsProgram = 0;
    }
    return {200, std::move(opened.descriptor), opened.status};
}

Resolution ResolveOnServer(Request& request)
{
    const ServerContext& document = request.document;
    return Resolve(request, document.Site(), document.EverythingIsPasswordProtected(), RefusedFolders::OfThisProcess());
}

Request SameVisitorRequest(const Request& visitor, std::string path)
{
    Request request(visitor.document);
    request.methodCode = MethodCode::Get;
    request.path = std::move(path);
    request.authenticated = visitor.authenticated;
    return request;
}

bool WriteDefaultDocumentRedirect(Answer& answer)
{
    Request& request = answer.request();
    std::optional<std::string_view> name = FindDefaultDocument(request.filePath);
    if (!name)
        return false;
    answer.WriteStatusLine(302);
    // The path is decoded; encoded again it is a valid reference that cannot
    // break the header line.
    answer.WriteHeader("Location", UrlEncode(request.path + std::string(*name)));
    answer.WriteContentLength(0);
    answer.EndHead();
    return true;
}
