// The entries of a listed folder, held compactly until the listing is sent:
// the names in one block, a small fixed record for each entry. A folder of
// 100,000 entries takes about 24 bytes an entry plus its name.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// One entry as the pages see it; the name is valid while its list lives.
struct ListingEntry {
    std::string_view name;
    bool isFolder = false;
    uint64_t size = 0;
    time_t modified = 0;
};

// What a listing is sorted by, as visitors ask for it ("C=N;O=D").
enum class SortKey { Name, Modified, Size };
enum class SortOrder { Ascending, Descending };
struct ListingOrder {
    SortKey key = SortKey::Name;
    SortOrder order = SortOrder::Ascending;

    bool operator==(const ListingOrder&) const = default;
};

class ListingEntries {
public:
    void Add(const ListingEntry& entry);
    size_t size() const { return records_.size(); }
    ListingEntry operator[](size_t index) const;

    // Folders before files; within each group by the key (names ignoring
    // case, as a case-insensitive file system lists them), ties by name,
    // then the order applied. The same entries always sort the same way.
    void Sort(ListingOrder order);

private:
    struct Record {
        uint32_t nameAt;
        uint16_t nameLength;  // names are at most NAME_MAX (255) bytes
        bool isFolder;
        uint64_t size;
        int64_t modified;
    };

    std::string_view NameOf(const Record& record) const { return {names_.data() + record.nameAt, record.nameLength}; }

    std::string names_;
    std::vector<Record> records_;
};
