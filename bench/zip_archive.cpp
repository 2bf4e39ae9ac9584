// The streamed ZIP archive of a folder, made as the server would make it
// (the folder walked, the archive filled 64 KiB at a time), for measuring.
//
//   kx_zip_archive archive FOLDER [OUTPUT]   the archive, into OUTPUT (zero
//                                            slices as holes) or nowhere
//   kx_zip_archive read FOLDER               the same walk and reads alone:
//                                            the floor the archive sits on
//
// Prints one line: mode, entries, bytes, wall and CPU seconds, MiB/s, and
// the peak resident memory in KiB.
#include "support/file_store.h"
#include "support/folder_walk.h"
#include "support/zip_stream.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kSliceBytes = 64 * 1024;

struct Totals {
    uint64_t entries = 0;
    uint64_t bytes = 0;
    bool ok = true;
};

bool AdmitAll(std::string_view, const struct stat&, int)
{
    return true;
}

Totals ReadOnly(FolderWalk& walk)
{
    Totals totals;
    std::vector<char> slice(kSliceBytes);
    while (std::optional<FolderWalk::Entry> entry = walk.Next()) {
        ++totals.entries;
        if (S_ISDIR(entry->info.st_mode))
            continue;
        ssize_t got = 0;
        while ((got = ::read(entry->fd.get(), slice.data(), slice.size())) > 0)
            totals.bytes += static_cast<uint64_t>(got);
        totals.ok = totals.ok && got == 0;
    }
    return totals;
}

bool IsZeros(std::string_view bytes)
{
    static const char kZeros[kSliceBytes] = {};
    return bytes.size() <= sizeof kZeros && std::memcmp(bytes.data(), kZeros, bytes.size()) == 0;
}

Totals Archive(FolderWalk& walk, const char* outputPath)
{
    Totals totals;
    ZipStream zip([&]() -> std::optional<ZipEntry> {
        std::optional<FolderWalk::Entry> found = walk.Next();
        if (!found)
            return std::nullopt;
        ++totals.entries;
        return ZipEntry{std::move(found->path), std::move(found->fd)};
    });
    UniqueFd output;
    if (outputPath)
        output.reset(::open(outputPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    std::vector<char> slice(kSliceBytes);
    ZipStream::Filled filled;
    do {
        filled = zip.Fill(slice);
        std::string_view bytes(slice.data(), filled.bytes);
        if (output && IsZeros(bytes))
            totals.ok = totals.ok && ::lseek(output.get(), static_cast<off_t>(bytes.size()), SEEK_CUR) >= 0;
        else if (output)
            totals.ok = totals.ok && WriteAll(output.get(), bytes);
    } while (filled.state == ZipStream::State::More);
    if (filled.state == ZipStream::State::Failed)
        std::fprintf(stderr, "failed: %s\n", zip.failure().c_str());
    totals.ok = totals.ok && filled.state == ZipStream::State::Done &&
                (!output || ::ftruncate(output.get(), static_cast<off_t>(zip.produced())) == 0);
    totals.bytes = zip.produced();
    return totals;
}

// The peak resident memory of this program (ru_maxrss would also count
// what the parent held before exec).
long PeakResidentKiB()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    long kib = -1;
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    if (status)
        std::fclose(status);
    return kib;
}

double CpuSeconds(const rusage& usage)
{
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (std::strcmp(argv[1], "archive") != 0 && std::strcmp(argv[1], "read") != 0)) {
        std::fprintf(stderr, "usage: %s archive FOLDER [OUTPUT] | read FOLDER\n", argv[0]);
        return 2;
    }
    bool archive = std::strcmp(argv[1], "archive") == 0;
    UniqueFd folder(::open(argv[2], O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        std::perror(argv[2]);
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    FolderWalk walk(folder, AdmitAll);
    Totals totals = archive ? Archive(walk, argc > 3 ? argv[3] : nullptr) : ReadOnly(walk);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%s entries=%llu bytes=%llu wall_s=%.3f cpu_s=%.3f mib_s=%.1f peak_rss_kib=%ld\n", argv[1],
                static_cast<unsigned long long>(totals.entries), static_cast<unsigned long long>(totals.bytes), wall,
                CpuSeconds(usage), static_cast<double>(totals.bytes) / (1 << 20) / wall, PeakResidentKiB());
    return totals.ok ? 0 : 1;
}
