// Files carried inside the program, found by resource type name and number:
// the starter site's pictures and scripts and the upload receiver.
#pragma once

#include <span>
#include <string_view>

namespace resource_type {
inline constexpr std::string_view kGif = "ZUL_GIF";  // pictures of every kind, and the site icon
inline constexpr std::string_view kJava = "ZUL_JAVA";
inline constexpr std::string_view kExe = "ZUL_EXE";
}  // namespace resource_type

namespace resource_id {
inline constexpr int kEmailGif = 224;
inline constexpr int kFolderGif = 140;
inline constexpr int kFileGif = 141;
inline constexpr int kBlankGif = 142;
inline constexpr int kBackButtonGif = 218;
inline constexpr int kNoWebcamJpg = 156;
inline constexpr int kFavicon = 155;
inline constexpr int kNekoScript = 217;
inline constexpr int kCameraScript = 146;
inline constexpr int kCookieScript = 225;
inline constexpr int kUploadScript = 226;  // carried inside the upload page
inline constexpr int kUploadReceiver = 149;
}  // namespace resource_id

// The cat's frames, in the order they are written, with their numbers.
struct CatFrame {
    std::string_view fileName;
    int id;
};
inline constexpr CatFrame kCatFrames[] = {
    {"E00.gif", 189},    {"E01.gif", 190},    {"ICON.gif", 191},   {"N00.gif", 192},     {"N01.gif", 193},
    {"NE00.gif", 194},   {"NE01.gif", 195},   {"NW00.gif", 197},   {"NW01.gif", 198},    {"S00.gif", 199},
    {"S01.gif", 200},    {"SE00.gif", 201},   {"SE01.gif", 202},   {"SLEEP00.gif", 203}, {"SLEEP01.gif", 204},
    {"STOP00.gif", 205}, {"STOP01.gif", 206}, {"STOP02.gif", 208}, {"STOP03.gif", 209},  {"STOP04.gif", 210},
    {"SW00.gif", 211},   {"SW01.gif", 212},   {"W00.gif", 213},    {"W01.gif", 214},     {"WAKE00.gif", 215},
    {"WAKE01.gif", 216},
};

// The resource's bytes; empty when the program carries no such resource.
std::span<const unsigned char> FindResource(std::string_view type, int id);
