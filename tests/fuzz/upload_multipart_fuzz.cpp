// The upload receiver's multipart reader, as the program runs it: the
// staged body (here, the input in a memory file) read back for the file
// part's name and where its bytes begin and end.
#define main upcatch_main
#include "upcatch/main.cpp"
#undef main

#include <sys/mman.h>

namespace {

void Expect(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UniqueFd staging(::memfd_create("upcatch-fuzz", MFD_CLOEXEC));
    if (!staging || !WriteAll(staging.get(), reinterpret_cast<const char*>(data), size))
        return 0;
    FilePart part;
    if (ReadFilePart(staging.get(), part))  // a failure, answered with its page
        return 0;
    Expect(part.begin <= part.end && part.end <= static_cast<off_t>(size));
    for (unsigned counter : {0u, 1u, 99u}) {
        std::string name = CandidateName(part.name, counter);
        Expect(name.find_first_not_of('.') != std::string::npos);  // not empty, nor only dots
        Expect(name.find('/') == std::string::npos && name.find('\0') == std::string::npos);
    }
    return 0;
}
