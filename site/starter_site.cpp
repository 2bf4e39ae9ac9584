/*
 * Writes the starter site's files from resources linked into the program; a fixed resource never
 * replaces an existing file. CreateSiteTree makes the folders, then writes the pictures, cat
 * frames, cat script and icon. EmitScript decides through the WrittenFiles record whether a
 * generated script may be written again. OwnersStarterFiles reports the starter files that someone
 * else put in place. ResetWebcamImages swaps the published webcam pictures for copies of the
 * placeholder and rewrites the camera script.
 */
#include "site/starter_site.h"

#include "settings/camera_settings.h"
#include "settings/server_settings.h"
#include "site/earlier_scripts.h"
#include "site/resources.h"
#include "site/written_files.h"
#include "support/file_store.h"
#include "support/files.h"
#include "support/replace_keys.h"
#include "support/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace {

// Runnable resources are created with 0755 and everything else with 0644.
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
    {"Email.gif", resource_id::kEmailGif},
    {"Folder.gif", resource_id::kFolderGif},
    {"File.gif", resource_id::kFileGif},
    {"Blank.gif", resource_id::kBlankGif},
    {"BackButton.gif", resource_id::kBackButtonGif},
    {"NoWebcam.jpg", resource_id::kNoWebcamJpg},
};

// O_EXCL makes creation fail when anything of that name exists, so a file that appeared after the
// caller's existence check is still not overwritten.
bool WriteNewFile(const std::string& path, std::span<const unsigned char> bytes, mode_t mode)
{
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!file)
        return false;
    ::fchmod(file.get(), mode);  // whatever the umask took away
    return WriteAll(file.get(), {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

// A missing resource gives an empty view. EmitScript treats that as nothing to write, and
// HoldsOtherThan compares file text against it.
std::string_view ResourceText(std::string_view type, int id)
{
    std::span<const unsigned char> bytes = FindResource(type, id);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Scripts the program keeps current: written where missing, as it wrote
// them last or as an earlier version wrote them, never over a script
// someone changed.
void EmitScript(const std::string& root, std::string_view name, int id, const Replacements& replacements)
{
    std::string_view script = ResourceText(resource_type::kJava, id);
    if (script.empty())
        return;
    const std::string path = JoinPath(root, name);
    const std::string text = ReplaceKeys(script, replacements);
    // When WrittenByEarlierVersion recognizes the file's text, the script is written
    // unconditionally. Otherwise WriteUnlessOther decides, which keeps a script someone changed.
    WrittenFiles written = SiteWrittenFiles();
    if (WrittenByEarlierVersion(name, ReadWholeFile(path).text))
        written.Write(path, text, kDataMode);
    else
        written.WriteUnlessOther(path, text, kDataMode);
}

// A page or script the program did not write, in this version or before.
bool WrittenBySomeoneElse(const WrittenFiles& written, const std::string& root, std::string_view name)
{
    const std::string path = JoinPath(root, name);
    // Both tests are needed: a file missing from the written record may still have text the
    // program produced, which WrittenByEarlierVersion recognizes.
    return written.Look(path) == WrittenFiles::Found::Other && !WrittenByEarlierVersion(name, ReadWholeFile(path).text);
}

// A file is the owner's when it differs from the resource it would be.
bool HoldsOtherThan(const std::string& path, std::string_view type, int id)
{
    FileRead file = ReadWholeFile(path);
    // A missing file is never the owner's. Any other status goes on to the text comparison against
    // the resource.
    return file.status != ReadStatus::Missing && file.text != ResourceText(type, id);
}

bool CopyNewFile(const std::string& from, const std::string& to)
{
    FileRead source = ReadWholeFile(from);
    auto* data = reinterpret_cast<const unsigned char*>(source.text.data());
    // The whole source is read into memory. Writing goes through WriteNewFile, so an existing
    // target is kept and the copy reports false.
    return source.status == ReadStatus::Ok && WriteNewFile(to, {data, source.text.size()}, kDataMode);
}

}  // namespace

bool WriteResourceFile(const std::string& path, int id, std::string_view type)
{
    // The existence test comes first, so an existing file returns false even for a resource that
    // exists.
    if (FileExists(path))
        return false;
    std::span<const unsigned char> bytes = FindResource(type, id);
    if (bytes.empty())
        return false;
    WriteNewFile(path, bytes, type == resource_type::kExe ? kProgramMode : kDataMode);
    return true;
}

std::optional<std::string> CreateSiteTree(const std::string& root)
{
    // The function returns the path of the first folder that cannot be made. No file is written
    // until all five standard folders exist.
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
    // The cat folder lies inside Images, so it is made after Images. If it fails, the pictures
    // written above stay.
    if (!MakeDirectory(cat))
        return cat;
    for (const CatFrame& frame : kCatFrames)
        WriteResourceFile(JoinPath(cat, frame.fileName), frame.id, resource_type::kGif);

    EmitCatScript(root);
    WriteResourceFile(JoinPath(root, "favicon.ico"), resource_id::kFavicon, resource_type::kGif);
    return std::nullopt;
}

std::vector<std::string> OwnersStarterFiles(const std::string& root)
{
    struct Fixed {
        std::string name;
        int id;
        std::string_view type;
    };
    // Each of these fixed files is compared byte for byte with its resource. That includes
    // upcatch.exe, which CreateSiteTree does not write.
    std::vector<Fixed> fixed = {
        {"favicon.ico", resource_id::kFavicon, resource_type::kGif},
        {"cookie.js", resource_id::kCookieScript, resource_type::kJava},
        {JoinPath(site_folder::kScripts, "upcatch.exe"), resource_id::kUploadReceiver, resource_type::kExe}};
    for (const Picture& picture : kImages)
        fixed.push_back({JoinPath(site_folder::kImages, picture.fileName), picture.id, resource_type::kGif});
    for (const CatFrame& frame : kCatFrames)
        fixed.push_back({JoinPath(site_folder::kCatFrames, frame.fileName), frame.id, resource_type::kGif});

    std::vector<std::string> owners;
    const WrittenFiles written = SiteWrittenFiles();
    // The pages and generated scripts are judged by the written-files record because their text is
    // produced by the program. The fixed files below are judged by comparing them with their
    // resource.
    for (std::string_view name : {site_file::kHomePage, site_file::kUploadPage, site_file::kRemotePage,
                                  site_file::kCatScript, site_file::kCameraScript})
        if (WrittenBySomeoneElse(written, root, name))
            owners.emplace_back(name);
    for (const Fixed& file : fixed)
        if (HoldsOtherThan(JoinPath(root, file.name), file.type, file.id))
            owners.push_back(file.name);
    return owners;
}

void EmitCatScript(const std::string& root)
{
    EmitScript(root, site_file::kCatScript, resource_id::kNekoScript, {});
}

void EmitCameraScript(const std::string& root)
{
    uint32_t seconds = LoadCameraFrequency();
    // The camera frequency replaces the UPDATE_INTERVAL key; for example, 30 seconds puts "30" in
    // the script.
    EmitScript(root, site_file::kCameraScript, resource_id::kCameraScript,
               {{"UPDATE_INTERVAL", std::to_string(seconds)}});
}

void WriteCookieScript(const std::string& root)
{
    WriteResourceFile(JoinPath(root, "cookie.js"), resource_id::kCookieScript, resource_type::kJava);
}

void ResetWebcamImages()
{
    const std::string root = RunWorkingFolder();
    // An empty folder from RunWorkingFolder means none is set, and nothing is touched.
    if (root.empty())
        return;
    const std::string webcam = JoinPath(root, site_folder::kWebcam);
    // All 64 names, 0.jpg to 63.jpg, are unlinked whatever the current cycle count; failures for
    // absent files are ignored.
    for (int n = 0; n < kWebcamPictureNames; ++n)
        ::unlink(JoinPath(webcam, std::to_string(n) + ".jpg").c_str());
    ::unlink(JoinPath(webcam, "cap.bmp").c_str());

    EmitCameraScript(root);

    uint32_t cycles = LoadCameraCycles();
    const std::string placeholder = JoinPath(JoinPath(root, site_folder::kImages), "NoWebcam.jpg");
    // One timestamp is taken before the loop, so every copy carries the same access and
    // modification time.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const timespec times[2] = {now, now};
    // With 3 cycles this produces 0.jpg, 1.jpg and 2.jpg, each a fresh copy of the placeholder.
    for (uint32_t n = 0; n < cycles; ++n) {
        std::string picture = JoinPath(webcam, std::to_string(n) + ".jpg");
        CopyNewFile(placeholder, picture);
        ::utimensat(AT_FDCWD, picture.c_str(), times, 0);
    }
}
