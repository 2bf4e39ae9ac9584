#include "server/core/site_files.h"

#include "server/core/operator_interface.h"
#include "settings/profile_folders.h"
#include "settings/server_settings.h"
#include "site/default_files.h"
#include "site/resources.h"
#include "site/starter_site.h"
#include "site/web_view.h"
#include "support/files.h"
#include "support/path_lookup.h"
#include "support/xdg_folders.h"

#include <cerrno>
#include <cstring>
#include <optional>

namespace {

constexpr std::string_view kUploadReceiver = "upcatch.exe";

}  // namespace

bool SiteFiles::PrepareTree()
{
    while (!MakeTree()) {
        std::optional<std::string> folder = ui_.AskRootFolder(site_.WorkingFolder());
        if (!folder)
            return false;
        site_.SetWorkingFolder(*folder);
        Save(ServerRegistry(), setting::kWorkingFolder, site_.WorkingFolder());
    }
    return true;
}

// A working folder in the user's home gets the folders above it too (a
// fresh account may have no ~/Documents); elsewhere only its last level is
// made, so that a mistyped path does not grow a tree.
bool SiteFiles::MakeTree()
{
    const std::string& root = site_.WorkingFolder();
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

void SiteFiles::ReportKeptFiles(const std::vector<std::string>& names)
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
void SiteFiles::WriteUploadReceiver()
{
    if (WriteResourceFile(JoinPath(site_.ScriptsFolder(), kUploadReceiver), resource_id::kUploadReceiver,
                          resource_type::kExe))
        site_.MarkRunnable(kUploadReceiver);
}

void SiteFiles::EmitDefaultFiles(ChangedPages changed)
{
    DefaultFilesInput input;
    input.root = site_.WorkingFolder();
    input.scriptsFolder = site_.ScriptsFolder();
    input.userName = site_.UserName();
    input.userEmail = site_.UserEmail();
    input.emitUpcatchScript = site_.EmitUpcatchScript();
    for (const FolderRecord& share : site_.AdditionalShares())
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
        site_.MarkRunnable(kUploadReceiver);
}

void SiteFiles::RenewScripts()
{
    const std::string& root = site_.WorkingFolder();
    EmitCatScript(root);
    EmitCameraScript(root);
    WriteCookieScript(root);
}
