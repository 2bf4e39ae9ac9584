// The files of the scripts folder and whether each may run, kept in
// "Executables.txt" (one "true|false name" line each, CR LF ended).
#pragma once

#include "server/engine/site_records.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ExecutableList {
public:
    const std::vector<ExecutableRecord>& entries() const { return entries_; }

    // Replaces the list with the file's entries that name something in the
    // scripts folder (once each, any case), then adds every other entry of
    // that folder as not runnable.
    void Read(const std::string& path, const std::string& scriptsFolder);
    // Writes the entries whose file still exists, in list order.
    bool Write(const std::string& path, const std::string& scriptsFolder) const;

    // The entry for a remainder of the scripts folder ("/name" or "name"),
    // names compared ignoring case.
    std::optional<ExecutableRecord> Find(std::string_view remainder) const;
    // Flips the flag of every entry of exactly that name.
    void Toggle(std::string_view name);

private:
    bool Holds(std::string_view name) const;

    std::vector<ExecutableRecord> entries_;
};
