/*
 * WrittenByEarlierVersion must accept the two scripts read from KX_EARLIER_SITE byte for byte,
 * under their own file names, with any host, port or camera interval filled in. Any other change,
 * the wrong file name, empty text or the script the program carries now must be refused.
 */
#include "site/earlier_scripts.h"

#include "site/resources.h"
#include "tests/text_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The scripts as an earlier version wrote them for 192.168.1.20:8080, the
// camera's interval 10.
const std::string kNeko = ReadText(KX_EARLIER_SITE "/Neko.js");
const std::string kCamget = ReadText(KX_EARLIER_SITE "/Camget.js");

// Replaces every match, resuming the search just past the inserted text: "10 10" with "10" changed
// to "100" becomes "100 100" without rescanning the new zeros.
std::string Replaced(std::string text, std::string_view from, std::string_view to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Copies the named script resource into a string.
std::string Resource(int id)
{
    std::span<const unsigned char> bytes = FindResource(resource_type::kJava, id);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

TEST(EarlierScripts, KnownByteForByteForAnyAddressAndInterval)
{
    // Empty reads would make every row meaningless, so the test stops first.
    ASSERT_FALSE(kNeko.empty());
    ASSERT_FALSE(kCamget.empty());
    struct Case {
        const char* description;
        std::string_view fileName;
        std::string text;
        bool expected;
    };
    // Host and port may change and the port may go, but the host may not be empty; changing only
    // the camLeft interval leaves two intervals that disagree.
    const Case cases[] = {
        {"cat as written", "Neko.js", kNeko, true},
        {"camera as written", "Camget.js", kCamget, true},
        {"another port", "Neko.js", Replaced(kNeko, "192.168.1.20:8080", "127.0.0.1:8091"), true},
        {"port 80, no port named", "Camget.js", Replaced(kCamget, "192.168.1.20:8080", "10.0.0.7"), true},
        {"a host name", "Neko.js", Replaced(kNeko, "192.168.1.20:8080", "desk.home.example"), true},
        {"interval 1", "Camget.js", Replaced(kCamget, "Math.max(1, 10)", "Math.max(1, 1)"), true},
        {"interval 65535", "Camget.js", Replaced(kCamget, "Math.max(1, 10)", "Math.max(1, 65535)"), true},

        {"under the other name", "Camget.js", kNeko, false},
        {"a page's name", "index.html", kNeko, false},
        {"nothing", "Neko.js", "", false},
        {"the current script", "Neko.js", Resource(resource_id::kNekoScript), false},
        {"a comment changed", "Neko.js", Replaced(kNeko, "sits down", "lies down"), false},
        {"a line added at the end", "Camget.js", kCamget + "camLeft = 1;\n", false},
        {"the last newline taken away", "Neko.js", kNeko.substr(0, kNeko.size() - 1), false},
        {"two intervals", "Camget.js", Replaced(kCamget, "camLeft = Math.max(1, 10)", "camLeft = Math.max(1, 20)"),
         false},
        {"no interval", "Camget.js", Replaced(kCamget, "Math.max(1, 10)", "Math.max(1, )"), false},
        {"root-relative pictures", "Neko.js",
         Replaced(kNeko, "\"http://192.168.1.20:8080/Images/Neko/\"", "\"/Images/Neko/\""), false},
        {"no address", "Camget.js", Replaced(kCamget, "192.168.1.20:8080", ""), false},
        {"another folder", "Camget.js", Replaced(kCamget, "/WebCam/", "/Pictures/"), false},
        {"another scheme", "Neko.js", Replaced(kNeko, "\"http://", "\"https://"), false},
    };
    // The description names the failing row.
    for (const Case& c : cases)
        EXPECT_EQ(WrittenByEarlierVersion(c.fileName, c.text), c.expected) << c.description;
}
