/*
 * Turns a MailMessage into the text handed to the SMTP upload: header lines in a fixed order, an
 * empty line, then the body with CR LF line ends. Addresses and the subject are screened for
 * control characters first, since one CR or LF would end a header early, and ComposeMessage
 * returns nothing when they fail. A subject outside printable ASCII is split into base64 encoded
 * words, each cut on a UTF-8 sequence boundary and folded onto its own line.
 */
#include "lanterne/mail_message.h"

#include "lanterne/text_shape.h"
#include "support/base64.h"
#include "support/civil_time.h"

#include <cstdio>

namespace {

// UTF-8 bytes per encoded word: 60 base64 characters, inside the 75 an
// encoded word may have.
constexpr size_t kEncodedWordBytes = 45;

bool IsControl(char c)
{
    auto byte = static_cast<unsigned char>(c);
    // Bytes 0x00 to 0x1F and DEL count as control; bytes of 0x80 and up, as in UTF-8 text, do not.
    return byte < 0x20 || byte == 0x7F;
}

bool HasControl(std::string_view text)
{
    for (char c : text) {
        if (IsControl(c))
            return true;
    }
    return false;
}

bool IsPrintableAscii(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) > 0x7E || IsControl(c))
            return false;
    }
    return true;
}

std::string EncodedWord(std::string_view bytes)
{
    std::string encoded = Base64Encode(bytes);
    // Pads to a multiple of four with "=", adding nothing when already one; e.g. a full 45-byte
    // word gives exactly 60 characters and no padding.
    encoded.append((4 - encoded.size() % 4) % 4, '=');
    // With these 12 framing characters a full word is 72 long, inside the 75 allowed.
    return "=?UTF-8?B?" + encoded + "?=";
}

// Where the next encoded word ends: at most kEncodedWordBytes on, never in
// the middle of a UTF-8 sequence.
size_t WordEnd(std::string_view text, size_t start)
{
    size_t end = start + kEncodedWordBytes;
    if (end >= text.size())
        return text.size();
    // Steps back over continuation bytes (10xxxxxx) so the word ends before a lead byte; e.g. a
    // two-byte character at offsets 44 and 45 moves the end from 45 to 44. Stopping at start + 1
    // keeps every word at least one byte long, so EncodeSubject's loop always advances.
    while (end > start + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

}  // namespace

bool IsSafeMailAddress(std::string_view address)
{
    size_t at = address.rfind('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == address.size() || HasControl(address))
        return false;
    return address.find_first_of(" <>") == std::string_view::npos;
}

std::string MailDate(std::time_t now)
{
    std::tm local{};
    ::localtime_r(&now, &local);
    // tm_gmtoff is seconds east of UTC; e.g. -12600 gives -210 minutes, written as "-0330".
    long offsetMinutes = local.tm_gmtoff / 60;
    char sign = offsetMinutes < 0 ? '-' : '+';
    long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  std::string(kWeekdayNames[static_cast<size_t>(local.tm_wday)]).c_str(), local.tm_mday,
                  std::string(kMonthNames[static_cast<size_t>(local.tm_mon)]).c_str(), local.tm_year + 1900,
                  local.tm_hour, local.tm_min, local.tm_sec, sign, magnitude / 60, magnitude % 60);
    return text;
}

std::string EncodeSubject(std::string_view subject)
{
    if (IsPrintableAscii(subject))
        return std::string(subject);
    std::string folded;
    for (size_t start = 0; start < subject.size();) {
        size_t end = WordEnd(subject, start);
        // Header folding: each word after the first goes on a continuation line that starts with a
        // blank.
        if (!folded.empty())
            folded += "\r\n ";
        folded += EncodedWord(subject.substr(start, end - start));
        start = end;
    }
    return folded;
}

std::string CrLfText(std::string_view text)
{
    std::string result = WithCrLfLineEnds(text);
    if (!result.ends_with("\r\n"))
        result += "\r\n";
    return result;
}

std::optional<std::string> ComposeMessage(const MailMessage& message, std::time_t now, std::string_view uniquePart)
{
    if (!IsSafeMailAddress(message.from) || !IsSafeMailAddress(message.to) || HasControl(message.subject))
        return std::nullopt;
    std::string_view domain = std::string_view(message.from).substr(message.from.rfind('@') + 1);
    std::string text;
    text += "Date: " + MailDate(now) + "\r\n";
    text += "From: " + message.from + "\r\n";
    text += "To: " + message.to + "\r\n";
    text += "Subject: " + EncodeSubject(message.subject) + "\r\n";
    text += "Message-ID: <" + std::string(uniquePart) + "@" + std::string(domain) + ">\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=UTF-8\r\n";
    text += "Content-Transfer-Encoding: 8bit\r\n";
    // The empty line separates the headers from the body.
    text += "\r\n";
    text += CrLfText(message.body);
    return text;
}
