// Where folders really lie, with their links followed, kept for a second:
// the rules that compare where a request's path leads with the exposed
// folders need them on every request, and a link changed on disk takes
// effect within that second. Loop thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

class RealFolders {
public:
    // The folder's real path; empty when it does not exist.
    const std::string& Of(const std::string& folder, int64_t nowMs);

private:
    struct Known {
        std::string real;
        int64_t atMs = 0;
    };
    std::unordered_map<std::string, Known> known_;
};
