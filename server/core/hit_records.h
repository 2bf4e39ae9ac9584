// The hit records: one row per served document, folder or program, or per
// unsuccessful answer, with how often and when it was hit, the bytes sent
// in all, and who referred to it last. Kept in memory only, newest row
// first, without any display: the desktop list and any other reader show
// the same rows. Their number and their bytes are bounded, and so is the
// text a record keeps of what the client sent: a visitor asking for endless
// distinct missing paths with long URLs and Referers must not grow the
// server without end.
#pragma once

#include "settings/setting_defaults.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Request;

struct HitRecord {
    HitRecord() = default;
    // The record of one answered request.
    explicit HitRecord(const Request& request);

    bool isProtected = false;  // made by an authenticated user
    std::string name;          // file name of the target, or the status text
    std::string folder;        // folder of the target, or the URL
    std::string referer;       // the last Referer (the client's host for a 401)
    std::string url;           // the last URL path
    time_t lastHit = 0;
    uint64_t totalSize = 0;  // bytes sent for all requests merged in
    bool isFolder = false;
    bool isProgram = false;  // ran a program from the scripts folder
    int hits = 0;
    int status = 0;  // of the last request
};

// The kind of a record, which picks its icon.
enum class HitKind : int { Document = 0, Folder = 1, Program = 2, Error = 3, Redirect = 4, Other = 5 };
// Added to the kind's number for a protected record (6 to 11).
inline constexpr int kProtectedKindOffset = 6;

// The kind's number, the protected offset included. A status outside the
// HTTP ranges (the engine makes none) counts as Other.
int GetHitKind(const HitRecord& hit);

// A URL or Referer the client sent is kept cut to this many bytes, ending
// in kCutMarker; so is a URL kept as a record's folder.
inline constexpr size_t kMaxHitTextBytes = 1024;
inline constexpr std::string_view kCutMarker = "\xE2\x80\xA6";  // an ellipsis (U+2026)

// Told of each change to the rows, before and after it, so that a display
// over them (a table view) can follow. Rows are numbered top first. Without
// a display, this base class hears the changes and does nothing.
class HitRecordsObserver {
public:
    virtual ~HitRecordsObserver() = default;
    virtual void BeginInsertTop(size_t /*count*/) {}
    virtual void EndInsert() {}
    virtual void BeginRemove(size_t /*row*/) {}
    virtual void EndRemove() {}
    // The rows from `first` to `last` were updated in place.
    virtual void RowsChanged(size_t /*first*/, size_t /*last*/) {}
    virtual void BeginReset() {}
    virtual void EndReset() {}
    virtual void BeginReorder() {}
    // For each row as it was, the row it is now.
    virtual void EndReorder(const std::vector<size_t>& /*newRowOf*/) {}
};

class HitRecords {
public:
    struct Change {
        size_t row;     // where the record now is (0 is the top)
        bool inserted;  // a new row at the top; otherwise that row was updated
        // The first row dropped to make room, numbered as before the change.
        std::optional<size_t> droppedRow = std::nullopt;
    };

    explicit HitRecords(size_t limit = kDefaultMaxHitRecords, size_t byteLimit = kDefaultMaxHitRecordBytes);
    ~HitRecords();
    HitRecords(const HitRecords&) = delete;
    HitRecords& operator=(const HitRecords&) = delete;

    // Merges the record into the row with the same name and folder (both
    // ignoring case): hits and bytes add up, everything else is the new
    // record's. Without such a row, the record becomes the new top row;
    // while the rows are over their count or byte limit, the one hit least
    // recently goes (never the one just hit).
    Change AddHit(HitRecord hit);
    // Merges a batch, oldest first, leaving the rows as adding its records
    // one by one would. Repeat hits update their rows, told as one change
    // over the rows they span; the new targets, merged among themselves, go
    // on top in one insertion.
    void AddHits(std::vector<HitRecord> batch);
    // Whether AddHit would merge the record into a row.
    bool Contains(const HitRecord& hit) const { return index_.contains(Key(hit)); }

    // At least 1; rows beyond a lowered limit go, least recently hit first.
    void SetLimit(size_t limit);
    size_t limit() const { return limit_; }
    // Rows beyond a lowered byte limit go, least recently hit first; the
    // row hit last always stays.
    void SetByteLimit(size_t byteLimit);
    // What a row costs: its texts, twice its merge key (a folded copy of its
    // name and folder), and a fixed share for the row's bookkeeping.
    static size_t BytesOf(const HitRecord& hit);
    // The sum of BytesOf over the rows.
    size_t bytes() const { return bytes_; }
    // The row that goes first when a new target comes at the limit; only
    // while there are rows.
    size_t LeastRecentlyHitRow() const;
    size_t size() const { return rows_.size(); }
    const HitRecord& row(size_t row) const;
    // Puts the rows in the order `before` gives, keeping the order of rows
    // it holds equal; returns, for each row as it was, the row it is now.
    using RowOrder = std::function<bool(const HitRecord&, const HitRecord&)>;
    std::vector<size_t> Sort(const RowOrder& before);
    // Clear one row, or the whole view.
    void DeleteRow(size_t row);
    void Clear();

    // The one display over the rows, or none.
    void SetObserver(HitRecordsObserver* observer);

private:
    struct Entry;
    static std::string Key(const HitRecord& hit);
    // Merges the record into the entry's row; returns the row.
    size_t Merge(Entry& entry, HitRecord hit);
    // Position in rows_ (oldest row first) of an entry.
    size_t PositionOf(const Entry& entry) const;
    void Drop(size_t position);
    // Drops the rows hit least recently until `newRows` more, of
    // `newBytes` in all, fit.
    void MakeRoomFor(size_t newRows, size_t newBytes);
    // Drops the rows hit least recently, all but the last hit, while the
    // rows are over the byte limit.
    void DropOverByteLimit();
    // A new top row, the limit already seen to.
    void InsertTop(HitRecord hit, std::string key);

    size_t limit_;
    size_t byteLimit_;
    size_t bytes_ = 0;
    uint64_t nextSequence_ = 0;
    std::vector<std::unique_ptr<Entry>> rows_;       // oldest row first: the top row is the last
    std::unordered_map<std::string, Entry*> index_;  // folded name and folder -> its entry
    std::list<Entry*> recency_;                      // least recently hit first
    HitRecordsObserver* observer_;
};
