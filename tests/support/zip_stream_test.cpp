// The streamed ZIP archive, read back by Python's zipfile and by Info-ZIP's
// unzip: a folder with UTF-8 names, an empty folder and nested folders in
// slices of any size; sizes, offsets and counts past the classic fields;
// times; files that change or fail while they are read; and an archive
// given up halfway.
#include "support/zip_stream.h"

#include "support/file_store.h"
#include "support/files.h"
#include "support/folder_walk.h"
#include "support/process.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

using testing_support::ReadText;
using testing_support::ScopedEnv;
using testing_support::TempFolder;
using testing_support::WriteText;

namespace {

namespace fs = std::filesystem;

constexpr time_t kMarch5 = 1709647629;  // 2024-03-05 14:07:09 UTC

struct ToolRun {
    int status = -1;
    std::string output;  // standard output and error
};

// Runs a program to its end in the UTC zone and a UTF-8 locale.
ToolRun RunTool(std::vector<std::string> arguments)
{
    UniqueFd output = CreateUnnamedFile(TemporaryFolder());
    UniqueFd nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    SpawnPlan plan;
    plan.arguments = std::move(arguments);
    plan.environment = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "TZ=UTC0"};
    plan.standardInput = nothing.get();
    plan.standardOutput = output.get();
    ChildProcess child;
    if (SpawnProcess(plan, child) != 0)
        return {};
    int status = child.WaitForExit();
    ToolRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    char buffer[65536];
    for (off_t at = 0;;) {
        ssize_t got = ::pread(output.get(), buffer, sizeof buffer, at);
        if (got <= 0)
            break;
        run.output.append(buffer, static_cast<size_t>(got));
        at += got;
    }
    return run;
}

// One entry as Python's zipfile reads it (see zip_manifest.py).
struct Member {
    std::string name;
    bool isFolder = false;
    uint64_t size = 0;
    std::string crc;
    unsigned flags = 0;
    std::string dosTime;
    uint64_t offset = 0;
    std::string modified;
    std::string attributes;
    std::string content;  // "same", "differs" or "-"
};

struct Manifest {
    bool read = false;
    std::string testzip;
    std::vector<Member> members;
    std::string output;

    const Member* Find(std::string_view name) const
    {
        for (const Member& member : members)
            if (member.name == name)
                return &member;
        return nullptr;
    }
};

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
    return bytes;
}

Manifest ReadManifest(const std::string& archive, const std::string& folder = {})
{
    std::vector<std::string> arguments = {"/usr/bin/python3", KX_ZIP_MANIFEST, archive};
    if (!folder.empty())
        arguments.push_back(folder);
    ToolRun run = RunTool(arguments);
    Manifest manifest;
    manifest.output = run.output;
    manifest.read = run.status == 0;
    std::istringstream lines(run.output);
    std::getline(lines, manifest.testzip);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        Member member;
        std::string name;
        int isFolder = 0;
        fields >> name >> isFolder >> member.size >> member.crc >> std::hex >> member.flags >> std::dec >>
            member.dosTime >> member.offset >> member.modified >> member.attributes >> member.content;
        member.name = FromHex(name);
        member.isFolder = isFolder == 1;
        manifest.members.push_back(member);
    }
    return manifest;
}

// unzip's own check of every entry's CRC-32.
ToolRun UnzipTest(const std::string& archive)
{
    return RunTool({"/usr/bin/unzip", "-t", "-qq", archive});
}

ZipStream::NextEntry EntriesOf(FolderWalk& walk)
{
    return [&walk]() -> std::optional<ZipEntry> {
        std::optional<FolderWalk::Entry> found = walk.Next();
        if (!found)
            return std::nullopt;
        return ZipEntry{std::move(found->path), std::move(found->fd)};
    };
}

UniqueFd OpenFolder(const std::string& path)
{
    return UniqueFd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Runs the archive to its end `fillBytes` at a time, handing each slice on.
template <typename Sink>
ZipStream::State Drain(ZipStream& zip, size_t fillBytes, Sink sink)
{
    std::vector<char> buffer(fillBytes);
    for (;;) {
        ZipStream::Filled filled = zip.Fill(buffer);
        sink(std::string_view(buffer.data(), filled.bytes));
        if (filled.state != ZipStream::State::More)
            return filled.state;
        EXPECT_EQ(filled.bytes, fillBytes) << "only the last slice may be short";
    }
}

std::string ArchiveBytes(ZipStream& zip, size_t fillBytes, ZipStream::State* end = nullptr)
{
    std::string bytes;
    ZipStream::State state = Drain(zip, fillBytes, [&bytes](std::string_view slice) { bytes += slice; });
    if (end)
        *end = state;
    return bytes;
}

std::string ArchiveOfFolder(const std::string& folder, size_t fillBytes)
{
    FolderWalk walk(OpenFolder(folder), [](std::string_view, const struct stat&, int) { return true; });
    ZipStream zip(EntriesOf(walk));
    return ArchiveBytes(zip, fillBytes);
}

// The end records, as the last 98 bytes of an archive without a comment
// hold them: the classic one, and the ZIP64 one when its locator is there.
struct EndRecords {
    uint16_t entries = 0;  // classic
    uint32_t directoryOffset = 0;
    bool zip64 = false;
    uint64_t zip64Entries = 0;
    uint64_t zip64DirectoryOffset = 0;
};

template <typename T>
T LittleEndian(std::string_view bytes, size_t at)
{
    uint64_t value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return static_cast<T>(value);
}

EndRecords ReadEndRecords(std::string_view tail)
{
    EndRecords records;
    std::string_view end = tail.substr(tail.size() - 22);
    EXPECT_TRUE(end.starts_with("PK\x05\x06"));
    records.entries = LittleEndian<uint16_t>(end, 10);
    records.directoryOffset = LittleEndian<uint32_t>(end, 16);
    std::string_view locator = tail.substr(tail.size() - 42, 20);
    records.zip64 = tail.size() >= 98 && locator.starts_with("PK\x06\x07");
    if (records.zip64) {
        std::string_view zip64 = tail.substr(tail.size() - 98, 56);
        EXPECT_TRUE(zip64.starts_with("PK\x06\x06"));
        records.zip64Entries = LittleEndian<uint64_t>(zip64, 32);
        records.zip64DirectoryOffset = LittleEndian<uint64_t>(zip64, 48);
    }
    return records;
}

// Writes the archive to `path`, slices of zeros as holes, so that the
// archive of a sparse file is sparse too.
ZipStream::State WriteSparseArchive(ZipStream& zip, const std::string& path)
{
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    bool written = true;
    ZipStream::State state = Drain(zip, 1 << 20, [&](std::string_view slice) {
        static const std::vector<char> zeros(1 << 20);
        if (std::memcmp(slice.data(), zeros.data(), slice.size()) == 0)
            written = written && ::lseek(file.get(), static_cast<off_t>(slice.size()), SEEK_CUR) >= 0;
        else
            written = written && WriteAll(file.get(), slice);
    });
    EXPECT_TRUE(written && ::ftruncate(file.get(), static_cast<off_t>(zip.produced())) == 0);
    return state;
}

void SetModified(const std::string& path, time_t when)
{
    timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A fixed zone for one test.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) : tz_("TZ", zone) { ::tzset(); }
    ~ZoneScope() { ::tzset(); }

private:
    ScopedEnv tz_;
};

size_t OpenDescriptors()
{
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// A folder as a visitor might share it: UTF-8 names, a name that is not
// UTF-8, an empty folder, nested folders, an empty file, and a file that
// spans many slices. Every time is kMarch5.
struct SharedFolder {
    TempFolder root;
    std::map<std::string, std::string> files;  // name -> content
    std::vector<std::string> folders;          // with their final "/"

    SharedFolder()
    {
        folders = {"Caf\xC3\xA9/",
                   "empty/",
                   "nested/",
                   "nested/deeper/",
                   "nested/deeper/deepest/",
                   "\xE6\x97\xA5\xE6\x9C\xAC/"};
        for (const std::string& folder : folders)
            fs::create_directories(root / folder);
        std::string random(300 * 1024 + 17, '\0');
        uint32_t seed = 12345;
        for (char& c : random) {
            seed = seed * 1103515245 + 12345;
            c = static_cast<char>(seed >> 24);
        }
        files = {
            {"Caf\xC3\xA9/menu du jour.txt", "soupe\n"},
            {"nested/deeper/deepest/leaf.txt", "leaf"},
            {"nested/random.bin", random},
            {"zero.bin", ""},
            {"latin\xE9.txt", "not UTF-8 in its name"},
            {"\xE6\x97\xA5\xE6\x9C\xAC/\xE5\xA0\xB1\xE5\x91\x8A 2024.txt", "report"},
            {"\xF0\x9F\x93\xB7.jpg", "emoji"},
        };
        for (const auto& [name, content] : files)
            WriteText(root / name, content);
        for (const auto& [name, content] : files)
            SetModified(root / name, kMarch5);
        for (const std::string& folder : folders)
            SetModified(root / folder, kMarch5);
    }
};

}  // namespace

TEST(ZipStream, ArchiveOfAFolderReadsBackAsTheFolderWhateverTheSliceSize)
{
    ZoneScope zone("UTC0");
    SharedFolder shared;
    TempFolder out;

    std::string archive = ArchiveOfFolder(shared.root.path(), 65536);
    for (size_t fillBytes : {1, 7, 4096, 1 << 20})
        EXPECT_EQ(ArchiveOfFolder(shared.root.path(), fillBytes), archive) << fillBytes;
    WriteText(out / "shared.zip", archive);

    Manifest manifest = ReadManifest(out / "shared.zip", shared.root.path());
    ASSERT_TRUE(manifest.read) << manifest.output;
    EXPECT_EQ(manifest.testzip, "testzip ok");
    ASSERT_EQ(manifest.members.size(), shared.files.size() + shared.folders.size()) << manifest.output;
    for (const auto& [name, content] : shared.files) {
        const Member* member = manifest.Find(name);
        ASSERT_NE(member, nullptr) << name;
        EXPECT_FALSE(member->isFolder) << name;
        EXPECT_EQ(member->size, content.size()) << name;
        EXPECT_EQ(member->content, "same") << name;
        // The data descriptor, and the UTF-8 flag unless the name is not UTF-8.
        EXPECT_EQ(member->flags, name.starts_with("latin") ? 0x008u : 0x808u) << name;
        EXPECT_EQ(member->dosTime, "2024-03-05T14:07:08") << name;
        EXPECT_EQ(member->modified, std::to_string(kMarch5)) << name;
        EXPECT_EQ(member->attributes, "81a40000") << name;  // -rw-r--r--
    }
    for (const std::string& folder : shared.folders) {
        const Member* member = manifest.Find(folder);
        ASSERT_NE(member, nullptr) << folder;
        EXPECT_TRUE(member->isFolder) << folder;
        EXPECT_EQ(member->flags, 0x800u) << folder;
        EXPECT_EQ(member->modified, std::to_string(kMarch5)) << folder;
        EXPECT_EQ(member->attributes, "41ed0010") << folder;  // drwxr-xr-x, and the DOS folder bit
    }

    ToolRun test = UnzipTest(out / "shared.zip");
    EXPECT_EQ(test.status, 0) << test.output;
    ToolRun unpack = RunTool({"/usr/bin/unzip", "-qq", out / "shared.zip", "-d", out / "unpacked"});
    ASSERT_EQ(unpack.status, 0) << unpack.output;
    for (const auto& [name, content] : shared.files)
        EXPECT_EQ(ReadText(out / "unpacked/" + name), content) << name;
    for (const std::string& folder : shared.folders)
        EXPECT_TRUE(fs::is_directory(out / "unpacked/" + folder)) << folder;
    EXPECT_TRUE(fs::is_empty(out / "unpacked/empty"));
}

// A 5 GiB file, sparse on disk, then entries that start past 4 GiB: the
// file's sizes, the later offsets and the directory's place need ZIP64.
TEST(ZipStream, SizesAndOffsetsPastFourGibibytesAreWrittenInZip64Fields)
{
    constexpr uint64_t kBigSize = uint64_t(5) << 30;
    TempFolder shared;
    TempFolder out;
    WriteText(shared / "after.txt", "after the big one");
    {
        UniqueFd big(::open((shared / "big.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_EQ(::ftruncate(big.get(), static_cast<off_t>(kBigSize)), 0);
        ASSERT_EQ(::pwrite(big.get(), "end", 3, static_cast<off_t>(kBigSize - 3)), 3);
    }
    fs::create_directory(shared / "later");
    WriteText(shared / "later/inside.txt", "inside");

    std::vector<std::string> order = {"big.bin", "after.txt", "later", "later/inside.txt"};
    size_t next = 0;
    ZipStream zip([&]() -> std::optional<ZipEntry> {
        if (next == order.size())
            return std::nullopt;
        const std::string& name = order[next++];
        return ZipEntry{name, UniqueFd(::open((shared / name).c_str(), O_RDONLY | O_CLOEXEC))};
    });
    ASSERT_EQ(WriteSparseArchive(zip, out / "big.zip"), ZipStream::State::Done);

    Manifest manifest = ReadManifest(out / "big.zip", shared.path());
    ASSERT_TRUE(manifest.read) << manifest.output;
    EXPECT_EQ(manifest.testzip, "testzip ok");
    ASSERT_EQ(manifest.members.size(), 4u) << manifest.output;
    EXPECT_EQ(manifest.members[0].name, "big.bin");
    EXPECT_EQ(manifest.members[0].size, kBigSize);
    EXPECT_EQ(manifest.members[0].offset, 0u);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_GT(manifest.members[i].offset, kBigSize) << manifest.members[i].name;
        EXPECT_NE(manifest.members[i].content, "differs") << manifest.members[i].name;
    }
    EXPECT_EQ(manifest.members[2].name, "later/");

    // A reader that streams finds the file's sizes after its data, in 8-byte
    // fields, as the ZIP64 field of its local header announces.
    UniqueFd archive(::open((out / "big.zip").c_str(), O_RDONLY | O_CLOEXEC));
    unsigned char local[30];
    ASSERT_EQ(::pread(archive.get(), local, sizeof local, 0), 30);
    size_t nameBytes = local[26] | (local[27] << 8);
    size_t extraBytes = local[28] | (local[29] << 8);
    EXPECT_EQ(local[18] & local[19] & local[20] & local[21] & local[22] & local[23] & local[24] & local[25], 0xFF);
    std::string extra(extraBytes, '\0');
    ASSERT_EQ(::pread(archive.get(), extra.data(), extraBytes, static_cast<off_t>(30 + nameBytes)),
              static_cast<ssize_t>(extraBytes));
    EXPECT_NE(extra.find(std::string("\x01\x00\x10\x00", 4)), std::string::npos);
    unsigned char descriptor[24];
    off_t descriptorAt = static_cast<off_t>(30 + nameBytes + extraBytes + kBigSize);
    ASSERT_EQ(::pread(archive.get(), descriptor, sizeof descriptor, descriptorAt), 24);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(descriptor), 4), "PK\x07\x08");
    uint64_t sizes[2];
    std::memcpy(sizes, descriptor + 8, sizeof sizes);
    EXPECT_EQ(sizes[0], kBigSize);
    EXPECT_EQ(sizes[1], kBigSize);
    EXPECT_EQ(manifest.members[1].offset, static_cast<uint64_t>(descriptorAt) + 24);
    std::string tail(98, '\0');
    off_t size = ::lseek(archive.get(), 0, SEEK_END);
    ASSERT_EQ(::pread(archive.get(), tail.data(), tail.size(), size - 98), 98);
    EndRecords end = ReadEndRecords(tail);
    EXPECT_EQ(end.directoryOffset, 0xFFFFFFFFu);
    ASSERT_TRUE(end.zip64);
    EXPECT_EQ(end.zip64Entries, 4u);
    EXPECT_GT(end.zip64DirectoryOffset, kBigSize);

    // unzip reads the same sizes and offsets. Its CRC-32 of 5 GiB would cost
    // half a minute of CPU over Python's: it tests the entries past 4 GiB.
    ToolRun listing = RunTool({"/usr/bin/zipinfo", out / "big.zip", "big.bin"});
    EXPECT_NE(listing.output.find(" 5368709120 "), std::string::npos) << listing.output;
    ToolRun test = RunTool({"/usr/bin/unzip", "-t", out / "big.zip", "after.txt", "later/", "later/inside.txt"});
    EXPECT_EQ(test.status, 0) << test.output;
    EXPECT_NE(test.output.find("No errors detected in " + out / "big.zip" + " for the 3 files tested."),
              std::string::npos)
        << test.output;
}

TEST(ZipStream, MoreEntriesThanTheClassicCountHolds)
{
    constexpr size_t kEntries = 70000;
    TempFolder folder;
    TempFolder out;
    UniqueFd place = OpenFolder(folder.path());
    size_t next = 0;
    ZipStream zip([&]() -> std::optional<ZipEntry> {
        if (next == kEntries)
            return std::nullopt;
        char name[16];
        std::snprintf(name, sizeof name, "f%05zu", next++);
        return ZipEntry{name, UniqueFd(::fcntl(place.get(), F_DUPFD_CLOEXEC, 0))};
    });
    std::string bytes = ArchiveBytes(zip, 65536);
    WriteText(out / "many.zip", bytes);
    // Readers that walk the directory by its size would not notice a count
    // that wrapped: the end records are read here.
    EndRecords end = ReadEndRecords(bytes);
    EXPECT_EQ(end.entries, 0xFFFF);
    ASSERT_TRUE(end.zip64);
    EXPECT_EQ(end.zip64Entries, kEntries);

    Manifest manifest = ReadManifest(out / "many.zip");
    ASSERT_TRUE(manifest.read) << manifest.output.substr(0, 2000);
    EXPECT_EQ(manifest.testzip, "testzip ok");
    ASSERT_EQ(manifest.members.size(), kEntries);
    EXPECT_EQ(manifest.members.front().name, "f00000/");
    EXPECT_EQ(manifest.members.back().name, "f69999/");
    ToolRun test = UnzipTest(out / "many.zip");
    EXPECT_EQ(test.status, 0) << test.output.substr(0, 2000);
}

TEST(ZipStream, TimesAreLocalInDosFormAndUtcInTheExtendedTimestamp)
{
    ZoneScope zone("<+0530>-5:30");
    struct Case {
        time_t modified;
        const char* dosTime;   // local, to two seconds, within 1980..2107
        const char* extended;  // UTC seconds, when 32 bits hold them
    } const cases[] = {
        {kMarch5, "2024-03-05T19:37:08", "1709647629"},
        {kMarch5 + 1, "2024-03-05T19:37:10", "1709647630"},
        {0, "1980-01-01T00:00:00", "0"},
        {315513002, "1980-01-01T00:00:02", "315513002"},  // 1980-01-01, two seconds past local midnight
        {2147483647, "2038-01-19T08:44:06", "2147483647"},
        {2147483648, "2038-01-19T08:44:08", "-"},
        {7258118400, "2107-12-31T23:59:58", "-"},  // 2200
    };
    TempFolder folder;
    TempFolder out;
    for (size_t i = 0; i < std::size(cases); ++i) {
        WriteText(folder / std::to_string(i), "");
        SetModified(folder / std::to_string(i), cases[i].modified);
    }
    WriteText(out / "times.zip", ArchiveOfFolder(folder.path(), 65536));

    Manifest manifest = ReadManifest(out / "times.zip");
    ASSERT_TRUE(manifest.read) << manifest.output;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Member* member = manifest.Find(std::to_string(i));
        ASSERT_NE(member, nullptr) << i;
        EXPECT_EQ(member->dosTime, cases[i].dosTime) << cases[i].modified;
        EXPECT_EQ(member->modified, cases[i].extended) << cases[i].modified;
    }
}

// A file that grows while it is read is taken at the size it had when it
// was begun; one that shrinks, as far as it goes. Either way the entry's
// sizes and CRC-32 are those of what was taken.
TEST(ZipStream, FilesChangedWhileTheyAreReadLeaveAConsistentArchive)
{
    constexpr size_t kSize = 200000;
    struct Case {
        const char* what;
        void (*change)(int fd);
        size_t taken;
    } const cases[] = {
        {"grows", [](int fd) { ASSERT_EQ(::pwrite(fd, "more", 4, kSize), 4); }, kSize},
        {"shrinks", [](int fd) { ASSERT_EQ(::ftruncate(fd, 100000), 0); }, 100000},
        {"emptied", [](int fd) { ASSERT_EQ(::ftruncate(fd, 0), 0); }, 8192 - 30 - 5 - 9},  // what the first slice held
    };
    for (const Case& c : cases) {
        TempFolder folder;
        TempFolder out;
        std::string content(kSize, '\0');
        for (size_t i = 0; i < kSize; ++i)
            content[i] = static_cast<char>(i * 7 % 251);
        WriteText(folder / "f.bin", content);
        UniqueFd writer(::open((folder / "f.bin").c_str(), O_WRONLY | O_CLOEXEC));
        bool given = false;
        ZipStream zip([&]() -> std::optional<ZipEntry> {
            if (std::exchange(given, true))
                return std::nullopt;
            return ZipEntry{"f.bin", UniqueFd(::open((folder / "f.bin").c_str(), O_RDONLY | O_CLOEXEC))};
        });
        std::vector<char> first(8192);
        ZipStream::Filled filled = zip.Fill(first);
        ASSERT_EQ(filled.bytes, first.size());
        c.change(writer.get());
        ZipStream::State end = ZipStream::State::More;
        std::string archive = std::string(first.data(), first.size()) + ArchiveBytes(zip, 4096, &end);
        EXPECT_EQ(end, ZipStream::State::Done) << c.what;
        WriteText(out / "changed.zip", archive);

        Manifest manifest = ReadManifest(out / "changed.zip");
        ASSERT_TRUE(manifest.read) << c.what << manifest.output;
        EXPECT_EQ(manifest.testzip, "testzip ok") << c.what;
        ASSERT_EQ(manifest.members.size(), 1u) << c.what;
        EXPECT_EQ(manifest.members[0].size, c.taken) << c.what;
        ToolRun test = UnzipTest(out / "changed.zip");
        EXPECT_EQ(test.status, 0) << c.what << test.output;
    }
}

// Entries from a list of names and paths, each opened with `flags`.
struct ListedEntry {
    std::string name;
    std::string path;
    int flags = O_RDONLY;
};

ZipStream::NextEntry EntriesOf(const std::vector<ListedEntry>& list)
{
    return [&list, next = size_t(0)]() mutable -> std::optional<ZipEntry> {
        if (next == list.size())
            return std::nullopt;
        const ListedEntry& entry = list[next++];
        return ZipEntry{entry.name, UniqueFd(::open(entry.path.c_str(), entry.flags | O_CLOEXEC))};
    };
}

TEST(ZipStream, EntriesTheFormatCannotHoldArePassedOver)
{
    TempFolder folder;
    TempFolder out;
    WriteText(folder / "kept.txt", "kept");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
    const std::vector<ListedEntry> entries = {
        {"kept.txt", folder / "kept.txt"},
        {"", folder / "kept.txt"},                         // no name
        {std::string(65536, 'n'), folder / "kept.txt"},    // longer than its 16-bit field
        {"pipe", folder / "pipe", O_RDONLY | O_NONBLOCK},  // neither a file nor a folder
        {"device", "/dev/null"},
        {"missing", folder / "missing"},                 // no descriptor at all
        {std::string(65535, 'm'), folder / "kept.txt"},  // the longest name there is room for
    };
    ZipStream zip(EntriesOf(entries));
    WriteText(out / "odd.zip", ArchiveBytes(zip, 65536));

    Manifest manifest = ReadManifest(out / "odd.zip");
    ASSERT_TRUE(manifest.read) << manifest.output.substr(0, 1000);
    EXPECT_EQ(manifest.testzip, "testzip ok");
    ASSERT_EQ(manifest.members.size(), 2u);
    EXPECT_EQ(manifest.members[0].name, "kept.txt");
    EXPECT_EQ(manifest.members[1].name, std::string(65535, 'm'));
    EXPECT_EQ(manifest.members[1].size, 4u);
}

TEST(ZipStream, AFileThatCannotBeReadFailsTheArchive)
{
    TempFolder folder;
    WriteText(folder / "a.txt", "first");
    WriteText(folder / "b.txt", "second");
    const std::vector<ListedEntry> entries = {
        {"a.txt", folder / "a.txt"},
        {"b.txt", folder / "b.txt", O_WRONLY},  // its read fails
        {"c.txt", folder / "a.txt"},
    };
    ZipStream zip(EntriesOf(entries));
    ZipStream::State end = ZipStream::State::More;
    std::string bytes = ArchiveBytes(zip, 4096, &end);
    EXPECT_EQ(end, ZipStream::State::Failed);
    EXPECT_EQ(zip.failure(), "b.txt: Bad file descriptor");
    // What was made holds the first entry whole and the second's header:
    // nothing after the failure, and no end.
    EXPECT_NE(bytes.find("first"), std::string::npos);
    EXPECT_EQ(bytes.rfind("b.txt"), bytes.size() - 5 - 9);  // its name, then its timestamp field
    EXPECT_EQ(bytes.find("c.txt"), std::string::npos);
    EXPECT_EQ(bytes.find("PK\x05\x06"), std::string::npos);
    char more[16];
    ZipStream::Filled again = zip.Fill(more);
    EXPECT_EQ(again.state, ZipStream::State::Failed);
    EXPECT_EQ(again.bytes, 0u);
}

TEST(ZipStream, AnArchiveGivenUpAtAnyPointKeepsNothingOpen)
{
    SharedFolder shared;
    size_t before = OpenDescriptors();
    std::string whole = ArchiveOfFolder(shared.root.path(), 65536);
    // Before anything, in a header, inside the big file's data, in the
    // central directory.
    for (size_t stop : {size_t(0), size_t(10), size_t(200000), whole.size() - 30}) {
        {
            FolderWalk walk(OpenFolder(shared.root.path()),
                            [](std::string_view, const struct stat&, int) { return true; });
            ZipStream zip(EntriesOf(walk));
            std::vector<char> slice(stop);
            ZipStream::Filled filled = zip.Fill(slice);
            EXPECT_EQ(filled.bytes, stop);
            EXPECT_EQ(filled.state, ZipStream::State::More);
            EXPECT_EQ(std::string_view(slice.data(), slice.size()), std::string_view(whole).substr(0, stop));
        }
        EXPECT_EQ(OpenDescriptors(), before) << stop;
    }
}
