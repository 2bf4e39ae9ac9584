// A ZIP archive (PKWARE APPNOTE 6.3) made while it is sent: the caller asks
// for the next bytes into its own buffer, as a socket has room, and the
// entries are read as those bytes are made. Files are stored, not
// compressed, with their CRC-32 and sizes in a data descriptor after the
// data, so nothing need be known ahead and the total length is known only
// at the end. ZIP64 records are written where a size, an offset or the
// number of entries passes what the classic fields hold. Names that are
// UTF-8 are flagged so (bit 11); times go in DOS form and in the extended
// timestamp field (UTC).
//
// Memory: one entry's header, and the central directory, which grows by
// 55 bytes plus the name for each entry (more past 4 GiB). File data goes
// straight from the file into the caller's buffer.
#pragma once

#include "support/unique_fd.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// One entry for the archive: its name, relative and joined by "/" (a folder
// gets its final "/" from the archive), and the file, open for reading, or
// the folder (O_PATH is enough). Anything else is passed over.
struct ZipEntry {
    std::string name;
    UniqueFd fd;
};

class ZipStream {
public:
    // Called for each entry in turn; nothing once there are no more.
    using NextEntry = std::function<std::optional<ZipEntry>()>;

    enum class State {
        More,    // call again for the next bytes
        Done,    // these were the last bytes of the archive
        Failed,  // a file could not be read: the archive cannot be finished
    };
    struct Filled {
        size_t bytes = 0;
        State state = State::More;
    };

    explicit ZipStream(NextEntry next);

    // Fills `out` with the next bytes of the archive, reading files as it
    // goes; fewer bytes only when the archive ends or fails. Dropping the
    // stream at any point closes what it holds.
    Filled Fill(std::span<char> out);

    // All bytes made so far.
    uint64_t produced() const { return produced_; }
    // After State::Failed: the entry and the system's reason.
    const std::string& failure() const { return failure_; }

private:
    enum class Phase { NextEntry, FileData, Done, Failed };

    // The file whose data is being copied.
    struct OpenFile {
        UniqueFd fd;
        std::string name;
        uint64_t headerOffset = 0;
        uint64_t left = 0;  // at most its size when it was begun
        uint64_t size = 0;
        uint32_t crc = 0;
        uint16_t flags = 0;
        bool zip64 = false;  // in the local header, so the descriptor's sizes have 8 bytes
        int64_t modified = 0;
    };

    size_t TakePending(std::span<char> out);
    void BeginNextEntry();
    void BeginEntry(ZipEntry entry);
    size_t CopyFileData(std::span<char> out);
    void EndFile();
    void EndArchive();

    NextEntry next_;
    Phase phase_ = Phase::NextEntry;
    std::string pending_;  // made but not yet handed out
    size_t pendingAt_ = 0;
    std::string centralDirectory_;
    uint64_t entries_ = 0;
    uint64_t produced_ = 0;
    OpenFile file_;
    std::string failure_;
};
