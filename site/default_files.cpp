#include "site/default_files.h"

#include "settings/server_settings.h"
#include "site/home_page.h"
#include "site/resources.h"
#include "site/starter_site.h"
#include "site/written_files.h"
#include "support/file_store.h"
#include "support/files.h"

#include <unistd.h>

#include <cstdio>

namespace {

constexpr uint32_t kNoCaptureDevice = 0xFFFFFFFF;
constexpr std::string_view kReceiverName = "upcatch.exe";

constexpr mode_t kPageMode = 0644;

// The page with its placeholders replaced, written whole so that a visitor
// never meets half a page. A page the program did not write as it stands is
// replaced only when the operator agrees, and kept beside it as "name.bak".
void WritePage(WrittenFiles& written, const DefaultFilesInput& input, std::string_view name, std::string_view page,
               const Replacements& placeholders)
{
    const std::string path = JoinPath(input.root, name);
    const std::string text = ReplaceKeys(page, placeholders);
    if (written.WriteUnlessOther(path, text, kPageMode) != WrittenFiles::Outcome::OtherKept)
        return;
    if (!input.askToReplace || !input.askToReplace(name))
        return;
    if (std::rename(path.c_str(), (path + ".bak").c_str()) == 0)
        written.Write(path, text, kPageMode);
}

}  // namespace

bool WebcamOffered()
{
    uint32_t device = 0;
    ServerRegistry().GetEntry("CaptureDevice", device);
    return device != kNoCaptureDevice;
}

bool EmitDefaultFiles(const DefaultFilesInput& input)
{
    const UploadPage upload = input.emitUpcatchScript ? UploadPage::On : UploadPage::Off;
    const WebcamBlock webcam = WebcamOffered() ? WebcamBlock::On : WebcamBlock::Off;
    const EmailLink email = input.userEmail.empty() ? EmailLink::Off : EmailLink::On;
    const Replacements placeholders = PagePlaceholders(input.userName, input.userEmail);

    bool receiverWritten = false;
    const std::string receiver = JoinPath(input.scriptsFolder, kReceiverName);
    if (upload == UploadPage::On)
        receiverWritten = WriteResourceFile(receiver, resource_id::kUploadReceiver, resource_type::kExe);
    else
        ::unlink(receiver.c_str());

    WrittenFiles written = SiteWrittenFiles();
    WritePage(written, input, site_file::kHomePage, IndexPage(upload, webcam, email, input.shareNames), placeholders);
    if (webcam == WebcamBlock::On)
        WritePage(written, input, site_file::kRemotePage, RemotePage(), placeholders);
    if (upload == UploadPage::On)
        WritePage(written, input, site_file::kUploadPage, UploadPageText(email, input.shareNames), placeholders);
    return receiverWritten;
}
