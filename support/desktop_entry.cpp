/*
 * Derives an argument list from a desktop entry's text: it finds the Exec= value, undoes its
 * string escapes, splits the result with SplitCommandLine and expands each word's field codes.
 * Unescaping comes before splitting, so the quoting rule sees the backslashes it interprets.
 */
#include "support/desktop_entry.h"

#include "support/detached_process.h"
#include "support/text.h"

namespace {

constexpr std::string_view kMainGroup = "[Desktop Entry]";
constexpr std::string_view kExecKey = "Exec=";

// Returns the first Exec= line inside a [Desktop Entry] group and skips keys before any header or
// under other groups; lines are trimmed, which also drops a carriage return.
std::string_view ExecValue(std::string_view text)
{
    bool inMainGroup = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = TrimView(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.starts_with('['))
            inMainGroup = line == kMainGroup;
        else if (inMainGroup && line.starts_with(kExecKey))
            return line.substr(kExecKey.size());
    }
    return {};
}

// The string escapes of a desktop-entry value, applied before the quoting
// rule: the escapes that rule knows are kept for it.
std::string UnescapeValue(std::string_view value)
{
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text.push_back(value[i]);
            continue;
        }
        switch (char next = value[++i]) {
        case 's':
            text.push_back(' ');
            break;
        case 't':
            text.push_back('\t');
            break;
        case 'n':
            text.push_back('\n');
            break;
        case 'r':
            text.push_back('\r');
            break;
        case '\\':
            text.push_back('\\');
            break;
        // Escapes this step does not know, such as \" or \$, keep their backslash for
        // SplitCommandLine.
        default:
            text.push_back('\\');
            text.push_back(next);
            break;
        }
    }
    return text;
}

// One word with its field codes expanded; false when nothing of it is left.
bool ExpandFieldCodes(std::string& word, const std::string& file, bool& filePlaced)
{
    std::string expanded;
    bool dropped = false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%' || i + 1 == word.size()) {
            expanded.push_back(word[i]);
            continue;
        }
        char code = word[++i];
        if (code == '%') {
            expanded.push_back('%');
        } else if (code == 'f' || code == 'F' || code == 'u' || code == 'U') {
            expanded += file;
            // Each of these codes inserts the whole file, so two of them in one word place it
            // twice.
            filePlaced = true;
        } else {
            // Other codes are dropped: a word made only of them disappears ("%i"), but "--icon=%i"
            // stays as "--icon=".
            dropped = true;
        }
    }
    word = std::move(expanded);
    return !(dropped && word.empty());
}

}  // namespace

std::vector<std::string> DesktopEntryCommand(std::string_view entryText, const std::string& file)
{
    std::vector<std::string> command;
    bool filePlaced = false;
    for (std::string& word : SplitCommandLine(UnescapeValue(ExecValue(entryText))))
        if (ExpandFieldCodes(word, file, filePlaced))
            command.push_back(std::move(word));
    // An entry with no words gives no command at all, rather than the file alone.
    if (command.empty())
        return {};
    // With no file code the file goes last, so Exec=viewer gives viewer followed by the file.
    if (!filePlaced)
        command.push_back(file);
    return command;
}
