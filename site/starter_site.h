// The starter site written into the working folder from the program's own
// resources: the folder tree of the standard folders, the pictures, the
// site icon, the cat and camera scripts, the visit counter script, and the
// webcam placeholder pictures. Nothing written carries the site's address:
// links and scripts name files from the site's root, so they work under
// any address, port and scheme.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Folder names of the standard folders on disk, below the working folder.
namespace site_folder {
inline constexpr std::string_view kShare = "Share";
inline constexpr std::string_view kIncoming = "Incoming";
inline constexpr std::string_view kScripts = "Scripts";
inline constexpr std::string_view kWebcam = "Webcam";
inline constexpr std::string_view kImages = "Images";
inline constexpr std::string_view kCatFrames = "Images/Neko";
}  // namespace site_folder

// The files the program writes again (the pages and the two scripts).
namespace site_file {
inline constexpr std::string_view kHomePage = "index.html";
inline constexpr std::string_view kUploadPage = "upcatch.html";
inline constexpr std::string_view kRemotePage = "remote.html";
inline constexpr std::string_view kCatScript = "Neko.js";
inline constexpr std::string_view kCameraScript = "Camget.js";
}  // namespace site_file

// The two snippets folder listings carry.
inline constexpr std::string_view kBackButtonSnippet =
    "<img src=\"/images/BackButton.gif\" border=\"0\" onClick=\"history.go(-1)\" alt=\"Go Back\"><br>\n";
inline constexpr std::string_view kCatScriptSnippet = "<script language=JavaScript src=\"/neko.js\"></script>\r\n";

// Writes the resource to `path` unless something of that name exists: true
// then when the resource was found (a file that cannot be created is not
// reported). A program resource ("ZUL_EXE") is written runnable (mode
// 0755), the rest with mode 0644.
bool WriteResourceFile(const std::string& path, int id, std::string_view type);

// Makes the root and its standard folders where they are missing (the last
// level of each only), writes the pictures, the cat script and the site
// icon (existing pictures and icon stay). The path of the first folder that
// could not be made, in which case nothing further was written.
std::optional<std::string> CreateSiteTree(const std::string& root);

// The starter site's files that `root` holds already and that the program
// did not write there (in this version or an earlier one), as paths below
// the root: the first run leaves them as they are.
std::vector<std::string> OwnersStarterFiles(const std::string& root);

// Write Neko.js, and Camget.js with "CameraFrequency" in place of its
// placeholder, where they are missing, as the program wrote them last or
// as an earlier version wrote them with the site's address in them; a
// script someone changed stays.
void EmitCatScript(const std::string& root);
void EmitCameraScript(const std::string& root);
// cookie.js, only when it is missing.
void WriteCookieScript(const std::string& root);

// Puts the placeholder picture in place of the published webcam pictures:
// 0.jpg to 63.jpg and cap.bmp go, Camget.js is written again, and
// "CameraCycles" copies of Images/NoWebcam.jpg become 0.jpg, 1.jpg, ...,
// dated now, in the folder this run serves. Does nothing while no working
// folder is set.
void ResetWebcamImages();
