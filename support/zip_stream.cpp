#include "support/zip_stream.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

namespace {

// Record signatures and field values (APPNOTE 4.3, 4.4, 4.5).
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kDataDescriptorSignature = 0x08074b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint16_t kZip64ExtraTag = 0x0001;
constexpr uint16_t kTimestampExtraTag = 0x5455;  // Info-ZIP's extended timestamp
constexpr uint8_t kTimestampHasModified = 0x01;
constexpr uint16_t kFlagDataDescriptor = 1 << 3;
constexpr uint16_t kFlagUtf8Name = 1 << 11;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kVersionClassic = 20;  // folders and data descriptors
constexpr uint16_t kVersionZip64 = 45;
constexpr uint16_t kMadeOnUnix = 3 << 8;
constexpr uint32_t kDosFolderAttribute = 0x10;
// Modes are the archive's own, not the owner's: what the visitor gets is
// the content.
constexpr uint32_t kFileMode = S_IFREG | 0644;
constexpr uint32_t kFolderMode = S_IFDIR | 0755;
constexpr uint32_t kMax32 = 0xFFFFFFFF;
constexpr uint16_t kMax16 = 0xFFFF;
constexpr uint64_t kZip64EndRemainingBytes = 44;

void Put16(std::string& out, uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void Put32(std::string& out, uint32_t value)
{
    Put16(out, static_cast<uint16_t>(value & 0xFFFF));
    Put16(out, static_cast<uint16_t>(value >> 16));
}

void Put64(std::string& out, uint64_t value)
{
    Put32(out, static_cast<uint32_t>(value & kMax32));
    Put32(out, static_cast<uint32_t>(value >> 32));
}

// A classic field: the value, or all ones where a ZIP64 field holds it.
uint32_t Field32(uint64_t value, bool inZip64)
{
    return inZip64 ? kMax32 : static_cast<uint32_t>(value);
}

struct DosTime {
    uint16_t time = 0;
    uint16_t date = 0;
};

// Local time, as DOS and Windows tools read it, to two seconds; kept within
// the years the form holds (1980 to 2107).
DosTime DosTimeOf(int64_t when)
{
    time_t seconds = static_cast<time_t>(when);
    tm local{};
    if (::localtime_r(&seconds, &local) == nullptr || local.tm_year + 1900 < 1980)
        return {0, (1 << 5) | 1};
    if (local.tm_year + 1900 > 2107)
        return {(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};
    return {static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2)),
            static_cast<uint16_t>(((local.tm_year + 1900 - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday)};
}

// The extended timestamp with the modification time alone (the same form
// in the local and the central header); left out for a time its 32 bits
// cannot hold.
void PutTimestamp(std::string& extra, int64_t modified)
{
    if (modified < 0 || modified > INT32_MAX)
        return;
    Put16(extra, kTimestampExtraTag);
    Put16(extra, 5);
    extra.push_back(static_cast<char>(kTimestampHasModified));
    Put32(extra, static_cast<uint32_t>(modified));
}

// RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        auto lead = static_cast<unsigned char>(text[at]);
        size_t more = 0;
        uint32_t code = 0;
        uint32_t least = 0;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            more = 1, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3, code = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (text.size() - at <= more)
            return false;
        for (size_t k = 1; k <= more; ++k) {
            auto next = static_cast<unsigned char>(text[at + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        at += more + 1;
    }
    return true;
}

// What the local and the central header of an entry share.
struct EntryHead {
    std::string_view name;
    uint16_t flags = 0;
    int64_t modified = 0;
    bool isFolder = false;
    bool zip64Local = false;  // the local header holds a ZIP64 field
};

void PutLocalHeader(std::string& out, const EntryHead& head)
{
    std::string extra;
    PutTimestamp(extra, head.modified);
    if (head.zip64Local) {  // sizes follow in the descriptor; the field says they take 8 bytes there
        Put16(extra, kZip64ExtraTag);
        Put16(extra, 16);
        Put64(extra, 0);
        Put64(extra, 0);
    }
    DosTime dos = DosTimeOf(head.modified);
    Put32(out, kLocalHeaderSignature);
    Put16(out, head.zip64Local ? kVersionZip64 : kVersionClassic);
    Put16(out, head.flags);
    Put16(out, kMethodStored);
    Put16(out, dos.time);
    Put16(out, dos.date);
    Put32(out, 0);  // CRC-32: in the descriptor, or none for a folder
    Put32(out, Field32(0, head.zip64Local));
    Put32(out, Field32(0, head.zip64Local));
    Put16(out, static_cast<uint16_t>(head.name.size()));
    Put16(out, static_cast<uint16_t>(extra.size()));
    out += head.name;
    out += extra;
}

void PutDataDescriptor(std::string& out, uint32_t crc, uint64_t size, bool zip64)
{
    Put32(out, kDataDescriptorSignature);
    Put32(out, crc);
    for (int field = 0; field < 2; ++field) {  // stored: compressed and uncompressed alike
        if (zip64)
            Put64(out, size);
        else
            Put32(out, static_cast<uint32_t>(size));
    }
}

void PutCentralHeader(std::string& out, const EntryHead& head, uint32_t crc, uint64_t size, uint64_t offset)
{
    bool bigSize = size >= kMax32 || head.zip64Local;
    bool bigOffset = offset >= kMax32;
    std::string extra;
    PutTimestamp(extra, head.modified);
    if (bigSize || bigOffset) {
        Put16(extra, kZip64ExtraTag);
        Put16(extra, static_cast<uint16_t>((bigSize ? 16 : 0) + (bigOffset ? 8 : 0)));
        if (bigSize) {
            Put64(extra, size);
            Put64(extra, size);
        }
        if (bigOffset)
            Put64(extra, offset);
    }
    DosTime dos = DosTimeOf(head.modified);
    uint32_t mode = head.isFolder ? kFolderMode : kFileMode;
    Put32(out, kCentralHeaderSignature);
    Put16(out, kMadeOnUnix | kVersionZip64);
    Put16(out, bigSize || bigOffset ? kVersionZip64 : kVersionClassic);
    Put16(out, head.flags);
    Put16(out, kMethodStored);
    Put16(out, dos.time);
    Put16(out, dos.date);
    Put32(out, crc);
    Put32(out, Field32(size, bigSize));
    Put32(out, Field32(size, bigSize));
    Put16(out, static_cast<uint16_t>(head.name.size()));
    Put16(out, static_cast<uint16_t>(extra.size()));
    Put16(out, 0);  // comment
    Put16(out, 0);  // disk
    Put16(out, 0);  // internal attributes
    Put32(out, (mode << 16) | (head.isFolder ? kDosFolderAttribute : 0));
    Put32(out, Field32(offset, bigOffset));
    out += head.name;
    out += extra;
}

}  // namespace

ZipStream::ZipStream(NextEntry next) : next_(std::move(next)) {}

ZipStream::Filled ZipStream::Fill(std::span<char> out)
{
    size_t filled = 0;
    for (;;) {
        filled += TakePending(out.subspan(filled));
        if (pendingAt_ < pending_.size())
            return {filled, State::More};
        pending_.clear();
        pendingAt_ = 0;
        if (phase_ == Phase::Done)
            return {filled, State::Done};
        if (phase_ == Phase::Failed)
            return {filled, State::Failed};
        if (filled == out.size())
            return {filled, State::More};
        if (phase_ == Phase::NextEntry)
            BeginNextEntry();
        else
            filled += CopyFileData(out.subspan(filled));
    }
}

size_t ZipStream::TakePending(std::span<char> out)
{
    size_t count = std::min(out.size(), pending_.size() - pendingAt_);
    if (count == 0)
        return 0;  // an empty span may have no storage at all
    std::memcpy(out.data(), pending_.data() + pendingAt_, count);
    pendingAt_ += count;
    produced_ += count;
    return count;
}

void ZipStream::BeginNextEntry()
{
    if (std::optional<ZipEntry> entry = next_())
        BeginEntry(std::move(*entry));
    else
        EndArchive();
}

// Puts the entry's local header in the pending bytes; a folder is then
// complete, a file's data follows. An entry that is neither, or whose name
// the format cannot hold, is passed over.
void ZipStream::BeginEntry(ZipEntry entry)
{
    struct stat info {};
    if (!entry.fd || entry.name.empty() || ::fstat(entry.fd.get(), &info) != 0)
        return;
    bool isFolder = S_ISDIR(info.st_mode);
    if (!isFolder && !S_ISREG(info.st_mode))
        return;
    if (isFolder)
        entry.name += '/';
    if (entry.name.size() > kMax16)
        return;

    EntryHead head;
    head.name = entry.name;
    head.flags = IsUtf8(entry.name) ? kFlagUtf8Name : 0;
    head.modified = info.st_mtim.tv_sec;
    head.isFolder = isFolder;
    uint64_t offset = produced_;  // nothing is pending: the header starts here
    if (isFolder) {
        PutLocalHeader(pending_, head);
        PutCentralHeader(centralDirectory_, head, 0, 0, offset);
        ++entries_;
        return;
    }

    // The size when the file is begun bounds what is taken: a file that
    // grows meanwhile cannot outgrow the header chosen for it.
    auto size = static_cast<uint64_t>(info.st_size);
    head.flags |= kFlagDataDescriptor;
    head.zip64Local = size >= kMax32;
    PutLocalHeader(pending_, head);
    file_.fd = std::move(entry.fd);
    file_.name = std::move(entry.name);
    file_.headerOffset = offset;
    file_.left = size;
    file_.size = 0;
    file_.crc = static_cast<uint32_t>(::crc32_z(0, nullptr, 0));
    file_.flags = head.flags;
    file_.zip64 = head.zip64Local;
    file_.modified = head.modified;
    phase_ = Phase::FileData;
}

// Reads the file's next bytes straight into `out`.
size_t ZipStream::CopyFileData(std::span<char> out)
{
    size_t wanted = static_cast<size_t>(std::min<uint64_t>(out.size(), file_.left));
    ssize_t got = 0;
    if (wanted > 0) {
        do
            got = ::read(file_.fd.get(), out.data(), wanted);
        while (got < 0 && errno == EINTR);
    }
    if (got < 0) {
        failure_ = file_.name + ": " + std::strerror(errno);
        file_ = {};
        phase_ = Phase::Failed;
        return 0;
    }
    if (got == 0) {  // its size reached, or it has shrunk meanwhile
        EndFile();
        return 0;
    }
    auto count = static_cast<size_t>(got);
    file_.crc = static_cast<uint32_t>(::crc32_z(file_.crc, reinterpret_cast<const Bytef*>(out.data()), count));
    file_.size += count;
    file_.left -= count;
    produced_ += count;
    return count;
}

void ZipStream::EndFile()
{
    PutDataDescriptor(pending_, file_.crc, file_.size, file_.zip64);
    EntryHead head{file_.name, file_.flags, file_.modified, false, file_.zip64};
    PutCentralHeader(centralDirectory_, head, file_.crc, file_.size, file_.headerOffset);
    ++entries_;
    file_ = {};
    phase_ = Phase::NextEntry;
}

// The central directory, then the end records: ZIP64 ones first when a
// count, size or offset passes the classic fields, which then hold all ones.
void ZipStream::EndArchive()
{
    uint64_t directoryOffset = produced_;
    uint64_t directorySize = centralDirectory_.size();
    pending_ = std::move(centralDirectory_);
    centralDirectory_ = {};
    if (entries_ >= kMax16 || directorySize >= kMax32 || directoryOffset >= kMax32) {
        uint64_t zip64EndOffset = directoryOffset + directorySize;
        Put32(pending_, kZip64EndSignature);
        Put64(pending_, kZip64EndRemainingBytes);
        Put16(pending_, kMadeOnUnix | kVersionZip64);
        Put16(pending_, kVersionZip64);
        Put32(pending_, 0);  // this disk
        Put32(pending_, 0);  // the disk where the directory starts
        Put64(pending_, entries_);
        Put64(pending_, entries_);
        Put64(pending_, directorySize);
        Put64(pending_, directoryOffset);
        Put32(pending_, kZip64LocatorSignature);
        Put32(pending_, 0);
        Put64(pending_, zip64EndOffset);
        Put32(pending_, 1);  // disks in all
    }
    Put32(pending_, kEndSignature);
    Put16(pending_, 0);
    Put16(pending_, 0);
    Put16(pending_, static_cast<uint16_t>(std::min<uint64_t>(entries_, kMax16)));
    Put16(pending_, static_cast<uint16_t>(std::min<uint64_t>(entries_, kMax16)));
    Put32(pending_, static_cast<uint32_t>(std::min<uint64_t>(directorySize, kMax32)));
    Put32(pending_, static_cast<uint32_t>(std::min<uint64_t>(directoryOffset, kMax32)));
    Put16(pending_, 0);  // comment
    phase_ = Phase::Done;
}
