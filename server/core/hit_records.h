// The hit records: one row per served document, folder or program, or per
// unsuccessful answer, with how often and when it was hit, the bytes sent
// in all, and who referred to it last. Kept in memory only, newest row
// first, without any display: the desktop list and any other reader show
// the same rows.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class CRequest;

struct CHitDoc {
    CHitDoc() = default;
    // The record of one answered request.
    explicit CHitDoc(const CRequest& request);

    bool isProtected = false;  // made by an authenticated user
    std::string name;          // file name of the target, or the status text
    std::string folder;        // folder of the target, or the URL
    std::string referer;       // the last Referer (the client's host for a 401)
    std::string url;           // the last URL path
    time_t lastHit = 0;
    uint64_t totalSize = 0;    // bytes sent for all requests merged in
    bool isFolder = false;
    bool isProgram = false;    // ran a program from the scripts folder
    int hits = 0;
    int status = 0;            // of the last request
};

// The kind of a record, which picks its icon.
enum class HitKind : int { Document = 0, Folder = 1, Program = 2, Error = 3, Redirect = 4, Other = 5 };
// Added to the kind's number for a protected record (6 to 11).
inline constexpr int kProtectedKindOffset = 6;

// The kind's number, the protected offset included. A status outside the
// HTTP ranges (the engine makes none) counts as Other.
int GetHitKind(const CHitDoc& hit);

class HitRecords {
public:
    struct Change {
        size_t row;     // where the record now is (0 is the top)
        bool inserted;  // a new row at the top; otherwise that row was updated
    };

    // Merges the record into the row with the same name and folder (both
    // ignoring case): hits and bytes add up, everything else is the new
    // record's. Without such a row, the record becomes the new top row.
    Change AddHit(CHitDoc hit);
    // Whether AddHit would merge the record into a row.
    bool Contains(const CHitDoc& hit) const { return index_.contains(Key(hit)); }

    size_t size() const { return records_.size(); }
    const CHitDoc& row(size_t row) const { return records_[records_.size() - 1 - row]; }
    // Puts the rows in the order `before` gives, keeping the order of rows
    // it holds equal; returns, for each row as it was, the row it is now.
    using RowOrder = std::function<bool(const CHitDoc&, const CHitDoc&)>;
    std::vector<size_t> Sort(const RowOrder& before);
    // Clear one row, or the whole view.
    void DeleteRow(size_t row);
    void Clear();

private:
    static std::string Key(const CHitDoc& hit);
    void Reindex();

    std::vector<CHitDoc> records_;                   // oldest row first: the top row is the last
    std::unordered_map<std::string, size_t> index_;  // folded name and folder -> records_ position
};
