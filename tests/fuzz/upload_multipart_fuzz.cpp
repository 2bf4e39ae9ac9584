// The upload receiver's multipart reader, as the program feeds it: the body
// whole, one byte at a time and in uneven pieces must give the same parts,
// with no more content than arrived, and every file name it hands over
// stores under names that stay in the folder.
#include "upcatch/multipart_reader.h"
#include "upcatch/upload_rules.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace upcatch;

namespace {

void Expect(bool condition)
{
    if (!condition)
        std::abort();
}

void ExpectStoredNamesStayInTheFolder(std::string_view disposition)
{
    std::optional<std::string> clientPath = ClientPath(disposition);
    if (!clientPath)
        return;
    std::optional<std::string> baseName = StoredBaseName(*clientPath);
    if (!baseName)
        return;
    NameParts parts = SplitName(*baseName);
    Expect(CandidateName(parts, 0) == *baseName);
    for (unsigned counter : {0u, 1u, 99u}) {
        std::string name = CandidateName(parts, counter);
        Expect(name.find_first_not_of('.') != std::string::npos);  // not empty, nor only dots
        Expect(name.find('/') == std::string::npos && name.find('\0') == std::string::npos);
    }
}

class Recorder : public MultipartReader::Parts {
public:
    bool Begin(std::string_view disposition) override
    {
        ExpectStoredNamesStayInTheFolder(disposition);
        events.push_back("B" + std::string(disposition));
        return true;
    }
    bool Content(std::string_view bytes) override
    {
        Expect(!bytes.empty());
        contentBytes += bytes.size();
        if (events.empty() || events.back()[0] != 'C')
            events.push_back("C");
        events.back().append(bytes);
        return true;
    }
    bool End() override
    {
        events.push_back("E");
        return true;
    }

    std::vector<std::string> events;
    size_t contentBytes = 0;
};

struct Outcome {
    MultipartReader::Status status;
    std::vector<std::string> events;
    bool operator==(const Outcome&) const = default;
};

Outcome Read(std::string_view body, size_t pieceBytes)
{
    Recorder recorder;
    MultipartReader reader(recorder);
    MultipartReader::Status status = MultipartReader::Status::NeedMore;
    for (size_t at = 0; at < body.size(); at += pieceBytes)
        status = reader.Read(body.substr(at, pieceBytes));
    Expect(recorder.contentBytes <= body.size());
    return {status, std::move(recorder.events)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view body(reinterpret_cast<const char*>(data), size);
    Outcome whole = Read(body, body.size() + 1);
    Expect(Read(body, 1) == whole);
    Expect(Read(body, 2 + size % 7) == whole);
    return 0;
}
