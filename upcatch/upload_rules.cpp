#include "upcatch/upload_rules.h"

#include <algorithm>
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

std::optional<std::string> ClientPath(std::string_view dispositionLine)
{
    size_t first = dispositionLine.find(';');
    size_t second = first == std::string_view::npos ? first : dispositionLine.find(';', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    std::string_view third = dispositionLine.substr(second + 1);
    third = third.substr(0, third.find(';'));
    size_t open = third.find('"');
    size_t close = third.rfind('"');
    if (open == std::string_view::npos || close == open)
        return std::nullopt;
    return std::string(third.substr(open + 1, close - open - 1));
}

std::optional<std::string> StoredBaseName(std::string_view clientPath)
{
    size_t separator = clientPath.find_last_of("\\/:");
    std::string_view name = separator == std::string_view::npos ? clientPath : clientPath.substr(separator + 1);
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxNameBytes)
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
