#include "site/default_files.h"

#include "server/core/server_settings.h"
#include "site/home_page.h"
#include "site/resources.h"
#include "site/starter_site.h"
#include "support/file_store.h"
#include "support/files.h"

#include <unistd.h>

namespace {

constexpr uint32_t kNoCaptureDevice = 0xFFFFFFFF;
constexpr std::string_view kReceiverName = "upcatch.exe";

constexpr mode_t kPageMode = 0644;

// The page with its placeholders replaced, in place of whatever was there;
// replaced whole, so that a visitor never meets half a page.
void WritePage(const std::string& path, std::string_view page, const Replacements& placeholders)
{
    ReplaceFile(path, ReplaceKeys(page, placeholders), kPageMode);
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
    const Replacements placeholders = PagePlaceholders(input.userName, input.userEmail);

    bool receiverWritten = false;
    const std::string receiver = JoinPath(input.scriptsFolder, kReceiverName);
    if (upload == UploadPage::On)
        receiverWritten = WriteResourceFile(receiver, resource_id::kUploadReceiver, resource_type::kExe);
    else
        ::unlink(receiver.c_str());

    WritePage(JoinPath(input.root, "index.html"), IndexPage(upload, webcam, input.shareNames), placeholders);
    if (webcam == WebcamBlock::On)
        WritePage(JoinPath(input.root, "remote.html"), RemotePage(), placeholders);
    if (upload == UploadPage::On)
        WritePage(JoinPath(input.root, "upcatch.html"), UploadPageText(input.shareNames), placeholders);
    return receiverWritten;
}
