#include "upcatch/upload_rules.h"

#include "support/web_page.h"

#include <algorithm>
#include <cerrno>
#include <climits>

namespace upcatch {

std::string_view FitField(const char* value, size_t maxChars)
{
    std::string_view text = value ? std::string_view(value) : std::string_view();
    return text.size() > maxChars ? std::string_view() : text;
}

std::string RedirectAnswer(std::string_view serverName, std::string_view serverPort)
{
    std::string answer = "Status:302 Re-Direct\r\nLocation: http://";
    answer.append(serverName).append(":").append(serverPort).append("/\r\n\r\n");
    return answer;
}

namespace {

struct FailureText {
    const char* status;
    const char* title;
    const char* explanation;
};

FailureText TextOf(UploadFailure failure)
{
    switch (failure) {
    case UploadFailure::NoFile:
        return {"400 Bad Request", "No file was sent", "The form named no file. Choose a file, then post it."};
    case UploadFailure::RefusedName:
        return {"400 Bad Request", "The file's name cannot be used",
                "A name that is empty, is made only of dots, holds control characters or is longer than 255 "
                "bytes cannot be stored. Rename the file, then post it again."};
    case UploadFailure::Unreadable:
        return {"400 Bad Request", "The upload could not be read",
                "What arrived is not a form with a file in it."};
    case UploadFailure::Truncated:
        return {"400 Bad Request", "The upload was cut short",
                "The connection ended before the whole file arrived. Nothing was stored; please try again."};
    case UploadFailure::NoIncoming:
        return {"500 Internal Server Error", "There is nowhere to store uploads",
                "The site has no Incoming folder. The site's owner can create it (or let the server write the "
                "starter site again)."};
    case UploadFailure::NoRoom:
        return {"507 Insufficient Storage", "There is no room for the file",
                "The server's disk is full. Nothing was stored."};
    case UploadFailure::WriteFailed:
        break;
    }
    return {"500 Internal Server Error", "The file could not be stored", "Writing the file failed. Nothing was stored."};
}

}  // namespace

std::string FailureAnswer(UploadFailure failure)
{
    FailureText text = TextOf(failure);
    std::string answer = "Status: ";
    answer.append(text.status).append("\r\nContent-Type: text/html; charset=utf-8\r\n\r\n");
    answer.append("<!DOCTYPE html>\n<html><head>").append(kUtf8Meta).append(kViewportMeta);
    answer.append("<title>Upload failed</title></head><body>\n<h1>").append(text.title).append("</h1>\n<p>");
    answer.append(text.explanation).append("</p>\n<p><a href=\"/\">Back to the home page</a></p>\n");
    answer.append("</body></html>\n");
    return answer;
}

UploadFailure WriteFailure(int error)
{
    return error == ENOSPC || error == EDQUOT ? UploadFailure::NoRoom : UploadFailure::WriteFailed;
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
    return static_cast<uint32_t>(static_cast<int32_t>(signedValue));
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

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
    while (open < dispositionLine.size() && IsBlank(dispositionLine[open]))
        ++open;
    if (open >= dispositionLine.size() || dispositionLine[open] != '"')
        return std::nullopt;
    return QuotedValue(dispositionLine, open);
}

std::optional<std::string> StoredBaseName(std::string_view clientPath)
{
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
    if (dot == std::string_view::npos)
        return {std::string(baseName), {}};
    return {std::string(baseName.substr(0, dot)), std::string(baseName.substr(dot + 1))};
}

std::string CandidateName(const NameParts& parts, unsigned counter)
{
    std::string name = parts.stem;
    if (counter > 0)
        name += "(" + std::to_string(counter) + ")";
    if (!parts.extension.empty())
        name += "." + parts.extension;
    return name;
}

std::optional<size_t> DelimiterCut(std::string_view tail, std::string_view delimiter)
{
    std::string needle = "\r\n";
    needle.append(delimiter);
    size_t at = tail.find(needle);
    if (at == std::string_view::npos)
        return std::nullopt;
    return at;
}

}  // namespace upcatch
