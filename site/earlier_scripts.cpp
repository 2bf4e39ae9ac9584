#include "site/earlier_scripts.h"

#include "site/starter_site.h"
#include "site/written_files.h"
#include "support/replace_keys.h"

#include <optional>
#include <string>

namespace {

// Each script of then is known by the SHA-256 of its template: a file is
// one of them when putting the placeholders back in place of what filled
// them gives that template exactly.
struct EarlierScript {
    std::string_view fileName;
    std::string_view addressPlaceholder;
    std::string_view folder;  // the address named "http://ADDRESS/" + folder + "/"
    bool carriesInterval;
    std::string_view templateDigest;
};

constexpr EarlierScript kEarlierScripts[] = {
    {site_file::kCatScript, "NEKO_PICTURES", "Images/Neko", false,
     "cd19291af8540498d71835e9f7d550e397ea6d1ef9f4e38daa922ccc221974f1"},
    {site_file::kCameraScript, "WEBCAM_PICTURES", "WebCam", true,
     "149786cafaaeb7258c207243a63335d5398ac72f16901ba9a70b2c831c82d1a0"},
};

constexpr std::string_view kAddressStart = "\"http://";
// The interval stood as the second argument of these calls.
constexpr std::string_view kIntervalCall = "Math.max(1, ";
constexpr std::string_view kIntervalPlaceholder = "UPDATE_INTERVAL";

// The quoted address of the folder as the script holds it, or nothing.
std::optional<std::string> QuotedFolderAddress(std::string_view text, std::string_view folder)
{
    const size_t start = text.find(kAddressStart);
    if (start == std::string_view::npos)
        return std::nullopt;
    const std::string end = "/" + std::string(folder) + "/\"";
    const size_t addressAt = start + kAddressStart.size();
    const size_t endAt = text.find(end, addressAt);
    if (endAt == std::string_view::npos || endAt == addressAt ||
        text.substr(addressAt, endAt - addressAt).find_first_of("\"\r\n") != std::string_view::npos)
        return std::nullopt;
    return std::string(text.substr(start, endAt + end.size() - start));
}

// The first interval call with its number, "Math.max(1, 10)", or nothing.
std::optional<std::string> IntervalCall(std::string_view text)
{
    const size_t at = text.find(kIntervalCall);
    if (at == std::string_view::npos)
        return std::nullopt;
    const size_t digitsAt = at + kIntervalCall.size();
    const size_t end = text.find_first_not_of("0123456789", digitsAt);
    if (end == digitsAt || end == std::string_view::npos || text[end] != ')')
        return std::nullopt;
    return std::string(text.substr(at, end + 1 - at));
}

bool IsEarlierScript(const EarlierScript& script, std::string_view text)
{
    std::optional<std::string> address = QuotedFolderAddress(text, script.folder);
    if (!address)
        return false;
    Replacements placeholders = {{*address, std::string(script.addressPlaceholder)}};
    if (script.carriesInterval) {
        std::optional<std::string> call = IntervalCall(text);
        if (!call)
            return false;
        placeholders[*call] = std::string(kIntervalCall).append(kIntervalPlaceholder).append(")");
    }
    return ContentDigest(ReplaceKeys(text, placeholders)) == script.templateDigest;
}

}  // namespace

bool WrittenByEarlierVersion(std::string_view fileName, std::string_view text)
{
    for (const EarlierScript& script : kEarlierScripts)
        if (script.fileName == fileName)
            return IsEarlierScript(script, text);
    return false;
}
