#include "site/default_files.h"

#include "settings/camera_settings.h"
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

constexpr std::string_view kReceiverName = "upcatch.exe";

constexpr mode_t kPageMode = 0644;
constexpr mode_t kProgramMode = 0755;

// Writes `content` whole, so that a visitor never meets half a file. A file
// the program did not write as it stands is replaced only when the operator
// agrees, and kept beside it as "name.bak". True when `content` is in place.
bool WriteOwnFile(WrittenFiles& written, const DefaultFilesInput& input, const std::string& path, std::string_view name,
                  std::string_view content, mode_t mode)
{
    switch (written.WriteUnlessOther(path, content, mode)) {
    case WrittenFiles::Outcome::Written:
        return true;
    case WrittenFiles::Outcome::Failed:
        return false;
    case WrittenFiles::Outcome::OtherKept:
        break;
    }
    if (!input.askToReplace || !input.askToReplace(name))
        return false;
    return std::rename(path.c_str(), (path + ".bak").c_str()) == 0 && written.Write(path, content, mode);
}

void WritePage(WrittenFiles& written, const DefaultFilesInput& input, std::string_view name, std::string_view page,
               const Replacements& placeholders)
{
    WriteOwnFile(written, input, JoinPath(input.root, name), name, ReplaceKeys(page, placeholders), kPageMode);
}

// The upload receiver is replaced like a page, so that an upgrade brings the
// receiver the new upload page speaks to. True only when it was missing: the
// owner's choice whether an existing one runs is theirs.
bool WriteReceiver(WrittenFiles& written, const DefaultFilesInput& input, const std::string& path)
{
    std::span<const unsigned char> bytes = FindResource(resource_type::kExe, resource_id::kUploadReceiver);
    if (bytes.empty())
        return false;
    const bool existed = FileExists(path);
    std::string_view program(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return WriteOwnFile(written, input, path, JoinPath(site_folder::kScripts, kReceiverName), program, kProgramMode) &&
           !existed;
}

}  // namespace

bool WebcamOffered()
{
    return Read(ServerRegistry(), setting::kCaptureDevice) != kNoCaptureDevice;
}

bool EmitDefaultFiles(const DefaultFilesInput& input)
{
    const UploadPage upload = input.emitUpcatchScript ? UploadPage::On : UploadPage::Off;
    const WebcamBlock webcam = WebcamOffered() ? WebcamBlock::On : WebcamBlock::Off;
    const EmailLink email = input.userEmail.empty() ? EmailLink::Off : EmailLink::On;
    const Replacements placeholders = PagePlaceholders(input.userName, input.userEmail);

    WrittenFiles written = SiteWrittenFiles();
    bool receiverWritten = false;
    const std::string receiver = JoinPath(input.scriptsFolder, kReceiverName);
    if (upload == UploadPage::On)
        receiverWritten = WriteReceiver(written, input, receiver);
    else
        ::unlink(receiver.c_str());

    WritePage(written, input, site_file::kHomePage, IndexPage(upload, webcam, email, input.shareNames), placeholders);
    if (webcam == WebcamBlock::On)
        WritePage(written, input, site_file::kRemotePage, RemotePage(), placeholders);
    if (upload == UploadPage::On)
        WritePage(written, input, site_file::kUploadPage, UploadPageText(email, input.shareNames), placeholders);
    return receiverWritten;
}
