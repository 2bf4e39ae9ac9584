#include "server/engine/resolve.h"

#include "server/engine/real_folders.h"
#include "server/engine/refused_folders.h"
#include "server/engine/request.h"
#include "server/engine/request_socket.h"
#include "server/engine/site_map.h"
#include "support/event_loop.h"
#include "support/files.h"
#include "support/path_lookup.h"
#include "support/url.h"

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

int ResolveFolderTarget(CRequest& request, const SiteMap& site, const RefusedFolders& refused)
{
    if (!request.filePath.tailequ("/"))
        request.filePath.push_back('/');
    FolderKind kind = request.folder.kind;
    if (kind == FolderKind::Additional && refused.Covers(request.filePath))
        return 403;
    if (!request.path.tailequ("/"))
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

int ResolveFileTarget(CRequest& request, const SiteMap& site, const RefusedFolders& refused,
                      std::string_view remainder)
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

// Applies the refused folders and the folders' protection to where the path
// really leads. 0 when both let it pass, else the status.
int CheckRealPath(const CRequest& request, const SiteMap& site, const RefusedFolders& refused)
{
    std::string realPath = RealPath(request.filePath);
    if (realPath.empty())
        return 0;  // gone meanwhile: the responder finds out
    static RealFolders realFolders;
    realFolders.Refresh(site, EventLoop::NowMs());
    if (refused.CoversRealPath(realPath, realFolders.root()))
        return 403;
    if (!request.authenticated && LeadsIntoProtectedFolder(realPath, realFolders.exposed()))
        return 401;
    return 0;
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

bool NamesFolder(const CRequest& request)
{
    return request.fileAttributes != 0xFFFFFFFF && (request.fileAttributes & file_attributes::kDirectory);
}

int Resolve(CRequest& request, const SiteMap& site, bool everythingIsPasswordProtected,
            const RefusedFolders& refused)
{
    if (!request.path.headequ("/"))
        return 404;
    // As sent: of "Notes.txt" and "notes.txt" each link finds its own file.
    std::optional<ResolvedFolder> resolved = site.ResolveFolder(std::string_view(request.path).substr(1));
    if (!resolved)
        return 404;
    request.folder = std::move(resolved->record);
    request.filePath = std::move(resolved->fullPath);
    request.fileAttributes = resolved->isFolder ? file_attributes::kDirectory : file_attributes::kNormal;

    int status = resolved->isFolder ? ResolveFolderTarget(request, site, refused)
                                    : ResolveFileTarget(request, site, refused, resolved->remainder);
    if (status != 200)
        return status;
    if ((everythingIsPasswordProtected || request.folder.isProtected) && !request.authenticated)
        return 401;
    if (int refusal = CheckRealPath(request, site, refused))
        return refusal;
    // "x.PHP" on disk is a PHP page too.
    if (!resolved->isFolder && EndsWithIgnoreCase(request.filePath, "php")) {
        request.runThroughPhp = true;
        request.executable.runAsProgram = 1;
    }
    // Any visitor may upload there: whatever name reaches such a file, it is
    // served as it is, never run with the owner's rights.
    if (request.executable.runAsProgram && IsInsideFolder(request.filePath, site.UploadFolder())) {
        request.runThroughPhp = false;
        request.executable.runAsProgram = 0;
    }
    return 200;
}

bool WriteDefaultDocumentRedirect(CRequestSocket& connection)
{
    CRequest& request = connection.request();
    std::optional<std::string_view> name = FindDefaultDocument(request.filePath);
    if (!name)
        return false;
    connection.WriteStatusLine(302);
    // The path is decoded; encoded again it is a valid reference that cannot
    // break the header line.
    connection.WriteHeader("Location", url_encode(request.path + std::string(*name)));
    connection.Append("\r\n");
    return true;
}
