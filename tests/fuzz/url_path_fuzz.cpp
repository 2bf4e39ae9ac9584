// Percent-decoding and encoding of request paths, and the path rules that
// keep a request inside its folder: a joined, normalized path either leaves
// the folder (and is refused) or holds no "." or ".." component.
#include "support/files.h"
#include "support/path_lookup.h"
#include "support/url.h"

#include <cstdlib>
#include <string>

namespace {

void Expect(bool condition)
{
    if (!condition)
        std::abort();
}

bool HasDotComponent(std::string_view path)
{
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        std::string_view part = path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        if (part == "." || part == "..")
            return true;
        if (slash == std::string_view::npos)
            break;
        at = slash + 1;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);

    std::string decoded = UrlDecode(text);
    Expect(decoded.size() <= text.size());
    Expect(UrlDecode(UrlEncode(decoded)) == decoded);
    for (char c : EncodeControlBytes(decoded))
        Expect(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);

    // As resolution joins a request's remainder to its folder.
    const std::string base = "/srv/site";
    std::string full = NormalizePath(JoinPath(base, decoded));
    Expect(NormalizePath(full) == full);
    if (IsSameOrInside(full, base))
        Expect(!HasDotComponent(full));
    return 0;
}
