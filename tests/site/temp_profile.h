// A temporary profile (KX_HOME) for one test, with a working folder "www".
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

// Makes a unique folder under /tmp and points KX_HOME at it for one object's lifetime; destruction
// puts back the previous KX_HOME, or unsets it, and removes the folder. Copying is deleted so that
// only one object restores and deletes.
class TempProfile {
public:
    TempProfile()
    {
        char pattern[] = "/tmp/kx_site_XXXXXX";
        // mkdtemp fills in the X characters of the local array, so the name is copied into home
        // before the array goes away.
        home = ::mkdtemp(pattern);
        www = home + "/www";
        std::filesystem::create_directories(www);
        // The previous value is kept so the destructor can restore it rather than unset it.
        if (const char* old = std::getenv("KX_HOME"))
            oldHome_ = old;
        ::setenv("KX_HOME", home.c_str(), 1);
    }
    ~TempProfile()
    {
        if (oldHome_)
            ::setenv("KX_HOME", oldHome_->c_str(), 1);
        else
            ::unsetenv("KX_HOME");
        std::filesystem::remove_all(home);
    }
    TempProfile(const TempProfile&) = delete;
    TempProfile& operator=(const TempProfile&) = delete;

    // Writes a file at an absolute path or one relative to the profile.
    void Write(const std::string& path, std::string_view content) const
    {
        std::filesystem::path full = Full(path);
        std::filesystem::create_directories(full.parent_path());
        std::ofstream out(full, std::ios::binary | std::ios::trunc);
        out << content;
    }
    std::string Read(const std::string& path) const
    {
        std::ifstream in(Full(path), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Gives an absolute path, which Full passes through unchanged when it is given to Read or
    // Write.
    std::string DataFile(std::string_view name) const { return home + "/data/WebServer/" + std::string(name); }

    std::string home;
    std::string www;

private:
    // Paths starting with '/' are used as given; any other path is taken relative to home.
    std::string Full(const std::string& path) const { return path.starts_with('/') ? path : home + "/" + path; }

    std::optional<std::string> oldHome_;
};
