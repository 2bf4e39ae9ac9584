// A temporary KX_HOME for tests of code that reads and writes settings.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class TempProfile {
public:
    TempProfile()
    {
        char pattern[] = "/tmp/kx_unit_XXXXXX";
        home_ = ::mkdtemp(pattern);
        ::setenv("KX_HOME", home_.c_str(), 1);
    }
    ~TempProfile()
    {
        ::unsetenv("KX_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    const std::string& home() const { return home_; }

private:
    std::string home_;
};
