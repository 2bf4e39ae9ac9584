// The additional shares: folders exposed under alias names, kept in
// "Folders.txt" (one "name/;true|false;folder/" line each, CR LF ended).
#pragma once

#include "server/engine/site_records.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Longest share name the owner may give, without its final "/".
inline constexpr size_t kMaxShareNameChars = 63;

class ShareList {
public:
    const std::vector<FolderRecord>& records() const { return records_; }

    // Replaces the list with the file's shares: broken lines, duplicates
    // (name or folder, any case) and folders that do not exist are dropped.
    void Read(const std::string& path);
    // Writes the shares whose folder still exists, in list order.
    bool Write(const std::string& path) const;

    // The first share whose name starts the lookup path (given a final "/"),
    // with the rest of the path after that name.
    struct Match {
        const FolderRecord* record;
        std::string_view remainder;
    };
    std::optional<Match> Find(std::string_view lookupPath) const;

    // What the owner typed in the share dialog, checked before anything
    // else: the message to show, or nothing when it may be added.
    static std::optional<std::string> InputProblem(std::string_view name, std::string_view folder);
    // A share record from checked input, name and folder ending in "/".
    static FolderRecord MakeShare(std::string_view name, std::string_view folder, bool isProtected);
    // A clash with the working folder or the shares already listed (names
    // and folders compared ignoring case): the message, or nothing.
    std::optional<std::string> Conflict(const FolderRecord& share, std::string_view workingFolder) const;
    void Append(FolderRecord share) { records_.push_back(std::move(share)); }

    // By exact name; false when no share has it.
    bool Delete(std::string_view name);
    bool ToggleProtection(std::string_view name);

private:
    bool Holds(const FolderRecord& share) const;

    std::vector<FolderRecord> records_;
};
