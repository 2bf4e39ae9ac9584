// The starter site written into the working folder from the program's own
// resources: the folder tree of the standard folders, the pictures, the
// site icon, the cat and camera scripts with the site's address filled in,
// the visit counter script, and the webcam placeholder pictures.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// Folder names of the standard folders on disk, below the working folder.
namespace site_folder {
inline constexpr std::string_view kShare = "Share";
inline constexpr std::string_view kIncoming = "Incoming";
inline constexpr std::string_view kScripts = "Scripts";
inline constexpr std::string_view kWebcam = "Webcam";
inline constexpr std::string_view kImages = "Images";
inline constexpr std::string_view kCatFrames = "Images/Neko";
}  // namespace site_folder

// Writes the resource to `path` unless something of that name exists: true
// then when the resource was found (a file that cannot be created is not
// reported). A program resource ("ZUL_EXE") is written runnable (mode
// 0755), the rest with mode 0644.
bool WriteResourceFile(const std::string& path, int id, std::string_view type);

// Makes the root and its standard folders where they are missing (the last
// level of each only), writes the pictures, the cat script and the site
// icon (existing pictures and icon stay). The path of the first folder that
// could not be made, in which case nothing further was written.
std::optional<std::string> CreateSiteTree(const std::string& root, std::string_view address);

// Rewrite Neko.js and Camget.js from their resources with the site's
// address (and, for the camera, "CameraFrequency") in place of their
// placeholders.
void EmitCatScript(const std::string& root, std::string_view address);
void EmitCameraScript(const std::string& root, std::string_view address);
// cookie.js, only when it is missing.
void WriteCookieScript(const std::string& root);

// Puts the placeholder picture in place of the published webcam pictures:
// 0.jpg to 63.jpg and cap.bmp go, Camget.js is written again, and
// "CameraCycles" copies of Images/NoWebcam.jpg become 0.jpg, 1.jpg, ...,
// dated now. Does nothing while "WorkingFolder" is not set.
void ResetWebcamImages();

// The two snippets folder listings carry, for a site address.
std::string BackButtonSnippet(std::string_view address);
std::string CatScriptSnippet(std::string_view address);
