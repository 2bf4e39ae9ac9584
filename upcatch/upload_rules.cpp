/*
 * Holds the receiver's rules that work on strings alone: reading CONTENT_LENGTH, taking the client
 * path out of a Content-Disposition line, reducing that path to a base name to store, and forming
 * the numbered names that are tried when a name is taken. ClientPath finds the filename parameter
 * with ParameterValue, then undoes its quoting with QuotedValue and ClosesValue. The result of
 * StoredBaseName goes to SplitName, and CandidateName numbers the parts that SplitName returns.
 */
#include "upcatch/upload_rules.h"

#include <algorithm>
#include <climits>

namespace upcatch {

std::string_view FitField(const char* value, size_t maxChars)
{
    std::string_view text = value ? std::string_view(value) : std::string_view();
    // A null value and a value that is too long both give an empty view, so callers see a single
    // empty case.
    return text.size() > maxChars ? std::string_view() : text;
}

uint32_t BodyLength(std::string_view text)
{
    size_t i = text.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string_view::npos)
        return 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-')
        negative = text[i++] == '-';
    // Saturates like a 32-bit strtol.
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t(INT32_MAX) + 1);
    int64_t signedValue = negative ? -value : std::min<int64_t>(value, INT32_MAX);
    // Negative values wrap through int32, so "-5" gives 4294967291; text with no digits, such as "
    // x", gives 0.
    return static_cast<uint32_t>(static_cast<int32_t>(signedValue));
}

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Whether the quote at `at` closes the value: only blanks, then ";" or the end.
bool ClosesValue(std::string_view line, size_t at)
{
    size_t next = at + 1;
    while (next < line.size() && IsBlank(line[next]))
        ++next;
    return next == line.size() || line[next] == ';';
}

// The quoted value that opens at `open`, its escapes undone; none when no
// quote closes it.
std::optional<std::string> QuotedValue(std::string_view line, size_t open)
{
    std::string value;
    for (size_t at = open + 1; at < line.size(); ++at) {
        char c = line[at];
        // A quote followed by anything other than blanks and then ";" or the end is kept as part
        // of the name, so filename="a"b".txt" yields a"b".txt.
        if (c == '"' && ClosesValue(line, at))
            return value;
        if (c == '\\' && at + 1 < line.size() && (line[at + 1] == '"' || line[at + 1] == '\\')) {
            value.push_back(line[++at]);
        } else if (c == '%' && line.substr(at, 3) == "%22") {
            value.push_back('"');
            at += 2;
        } else {
            value.push_back(c);
        }
    }
    return std::nullopt;
}

// Where the value of the parameter `name` starts (after "="), if the line has it.
std::optional<size_t> ParameterValue(std::string_view line, std::string_view name)
{
    bool quoted = false;
    for (size_t at = 0; at < line.size(); ++at) {
        // A ";" inside quotes does not start a parameter, so filename="a;b" is not split.
        if (line[at] == '"')
            quoted = !quoted;
        if (quoted || line[at] != ';')
            continue;
        size_t start = at + 1;
        while (start < line.size() && IsBlank(line[start]))
            ++start;
        std::string_view rest = line.substr(start);
        size_t equals = rest.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view key = rest.substr(0, equals);
        while (!key.empty() && IsBlank(key.back()))
            key.remove_suffix(1);
        // Only the key is lowered before the comparison, so `name` must be lower case; "FileName="
        // then matches "filename".
        bool same = key.size() == name.size() &&
                    std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) { return AsciiLower(a) == b; });
        if (same)
            return start + equals + 1;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ClientPath(std::string_view dispositionLine)
{
    std::optional<size_t> value = ParameterValue(dispositionLine, "filename");
    if (!value)
        return std::nullopt;
    size_t open = *value;
    // Blanks after "=" are skipped; a value that is not quoted yields nothing.
    while (open < dispositionLine.size() && IsBlank(dispositionLine[open]))
        ++open;
    if (open >= dispositionLine.size() || dispositionLine[open] != '"')
        return std::nullopt;
    return QuotedValue(dispositionLine, open);
}

std::optional<std::string> StoredBaseName(std::string_view clientPath)
{
    // C:\Users\me\photo.jpg and /home/me/photo.jpg both give photo.jpg. A path that ends in a
    // separator leaves an empty name, which the dots test below refuses.
    size_t separator = clientPath.find_last_of("\\/:");
    std::string_view name = separator == std::string_view::npos ? clientPath : clientPath.substr(separator + 1);
    // "." and ".." name folders; a longer run of dots would be split at its
    // last dot into candidates such as "..", so none is taken.
    bool onlyDots = name.find_first_not_of('.') == std::string_view::npos;
    if (onlyDots || name.size() > kMaxNameBytes)
        return std::nullopt;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return std::nullopt;
    return std::string(name);
}

NameParts SplitName(std::string_view baseName)
{
    size_t dot = baseName.rfind('.');
    // "archive.tar.gz" splits into "archive.tar" and ".gz", while ".profile" stays whole as the
    // stem.
    if (dot == std::string_view::npos || dot == 0)
        return {std::string(baseName), {}};
    return {std::string(baseName.substr(0, dot)), std::string(baseName.substr(dot))};
}

std::string CandidateName(const NameParts& parts, unsigned counter)
{
    std::string name = parts.stem;
    // Counter 2 with stem "photo" and extension ".jpg" gives "photo (2).jpg".
    if (counter > 0)
        name += " (" + std::to_string(counter) + ")";
    return name + parts.extension;
}

}  // namespace upcatch
