#include "site/default_files.h"

#include "server/core/server_settings.h"
#include "site/home_page.h"
#include "site/resources.h"
#include "site/starter_site.h"
#include "support/files.h"
#include "support/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr uint32_t kNoCaptureDevice = 0xFFFFFFFF;
constexpr std::string_view kReceiverName = "upcatch.exe";

// The page with its placeholders replaced, over whatever was there.
void WritePage(const std::string& path, std::string_view page, const Replacements& placeholders)
{
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!file)
        return;
    std::string text = ReplaceKeys(page, placeholders);
    std::string_view left = text;
    while (!left.empty()) {
        ssize_t put = ::write(file.get(), left.data(), left.size());
        if (put <= 0)
            return;
        left.remove_prefix(size_t(put));
    }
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
