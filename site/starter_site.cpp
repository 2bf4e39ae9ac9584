#include "site/starter_site.h"

#include "server/core/camera_settings.h"
#include "server/core/server_settings.h"
#include "site/resources.h"
#include "support/file_srchrep.h"
#include "support/file_store.h"
#include "support/files.h"
#include "support/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace {

constexpr mode_t kProgramMode = 0755;
constexpr mode_t kDataMode = 0644;
// Webcam pictures that may exist: the camera settings allow at most 8 in
// rotation, the registry value alone more; names up to 63 are cleared.
constexpr int kWebcamPictureNames = 64;

struct Picture {
    std::string_view fileName;
    int id;
};
constexpr Picture kImages[] = {
    {"Email.gif", resource_id::kEmailGif},           {"Folder.gif", resource_id::kFolderGif},
    {"File.gif", resource_id::kFileGif},             {"Blank.gif", resource_id::kBlankGif},
    {"BackButton.gif", resource_id::kBackButtonGif}, {"NoWebcam.jpg", resource_id::kNoWebcamJpg},
};

bool WriteNewFile(const std::string& path, std::span<const unsigned char> bytes, mode_t mode)
{
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!file)
        return false;
    ::fchmod(file.get(), mode);  // whatever the umask took away
    return WriteAll(file.get(), {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

// Deletes the script and writes it afresh with its placeholders filled.
void EmitScript(const std::string& path, int id, const Replacements& replacements)
{
    ::unlink(path.c_str());
    if (WriteResourceFile(path, id, resource_type::kJava))
        FileSrchrep(path, replacements);
}

std::string QuotedAddress(std::string_view address, std::string_view folder)
{
    return "\"http://" + std::string(address) + "/" + std::string(folder) + "/\"";
}

bool CopyNewFile(const std::string& from, const std::string& to)
{
    FileRead source = ReadWholeFile(from);
    auto* data = reinterpret_cast<const unsigned char*>(source.text.data());
    return source.status == ReadStatus::Ok && WriteNewFile(to, {data, source.text.size()}, kDataMode);
}

}  // namespace

bool WriteResourceFile(const std::string& path, int id, std::string_view type)
{
    if (FileExists(path))
        return false;
    std::span<const unsigned char> bytes = FindResource(type, id);
    if (bytes.empty())
        return false;
    WriteNewFile(path, bytes, type == resource_type::kExe ? kProgramMode : kDataMode);
    return true;
}

std::optional<std::string> CreateSiteTree(const std::string& root, std::string_view address)
{
    if (!MakeDirectory(root))
        return root;
    for (std::string_view folder : {site_folder::kShare, site_folder::kIncoming, site_folder::kScripts,
                                    site_folder::kWebcam, site_folder::kImages}) {
        std::string path = JoinPath(root, folder);
        if (!MakeDirectory(path))
            return path;
    }
    const std::string images = JoinPath(root, site_folder::kImages);
    for (const Picture& picture : kImages)
        WriteResourceFile(JoinPath(images, picture.fileName), picture.id, resource_type::kGif);

    const std::string cat = JoinPath(root, site_folder::kCatFrames);
    if (!MakeDirectory(cat))
        return cat;
    for (const CatFrame& frame : kCatFrames)
        WriteResourceFile(JoinPath(cat, frame.fileName), frame.id, resource_type::kGif);

    EmitCatScript(root, address);
    WriteResourceFile(JoinPath(root, "favicon.ico"), resource_id::kFavicon, resource_type::kGif);
    return std::nullopt;
}

void EmitCatScript(const std::string& root, std::string_view address)
{
    EmitScript(JoinPath(root, "Neko.js"), resource_id::kNekoScript,
               {{"NEKO_PICTURES", QuotedAddress(address, site_folder::kCatFrames)}});
}

void EmitCameraScript(const std::string& root, std::string_view address)
{
    uint32_t seconds = LoadCameraFrequency();
    EmitScript(JoinPath(root, "Camget.js"), resource_id::kCameraScript,
               {{"WEBCAM_PICTURES", QuotedAddress(address, "WebCam")}, {"UPDATE_INTERVAL", std::to_string(seconds)}});
}

void WriteCookieScript(const std::string& root)
{
    WriteResourceFile(JoinPath(root, "cookie.js"), resource_id::kCookieScript, resource_type::kJava);
}

void ResetWebcamImages()
{
    std::string root;
    if (!ServerRegistry().GetEntry("WorkingFolder", root))
        return;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    const std::string webcam = JoinPath(root, site_folder::kWebcam);
    for (int n = 0; n < kWebcamPictureNames; ++n)
        ::unlink(JoinPath(webcam, std::to_string(n) + ".jpg").c_str());
    ::unlink(JoinPath(webcam, "cap.bmp").c_str());

    EmitCameraScript(root, GetSiteAddress());

    uint32_t cycles = LoadCameraCycles();
    const std::string placeholder = JoinPath(JoinPath(root, site_folder::kImages), "NoWebcam.jpg");
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const timespec times[2] = {now, now};
    for (uint32_t n = 0; n < cycles; ++n) {
        std::string picture = JoinPath(webcam, std::to_string(n) + ".jpg");
        CopyNewFile(placeholder, picture);
        ::utimensat(AT_FDCWD, picture.c_str(), times, 0);
    }
}

std::string BackButtonSnippet(std::string_view address)
{
    return "<img src=\"http://" + std::string(address) +
           "/images/BackButton.gif\" border=\"0\" onClick=\"history.go(-1)\" alt=\"Go Back\"><br>\n";
}

std::string CatScriptSnippet(std::string_view address)
{
    return "<script language=JavaScript src=\"http://" + std::string(address) + "/neko.js\"></script>\r\n";
}
