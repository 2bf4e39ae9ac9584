// What resolution copies into a request from the site configuration.
#pragma once

#include <cstdint>
#include <string>

enum class FolderKind : int32_t {
    None = -1,  // not resolved yet
    Root = 0,
    Share = 1,
    Webcam = 2,
    Scripts = 3,
    Images = 4,
    Incoming = 5,
    Additional = 7,
};

struct FolderRecord {
    std::string name;
    std::string folder;
    uint32_t isProtected = 0;
    FolderKind kind = FolderKind::None;
};

struct ExecutableRecord {
    std::string name;
    uint32_t runAsProgram = 0;
};

// Results of checking Basic credentials against the password database.
enum class CredentialCheck { Accepted, WrongPassword, Expired, NoEntry };
