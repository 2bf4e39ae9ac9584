// One plain-text e-mail as RFC 5322 and RFC 2045-2047 want it on the wire:
// Date, From, To, Subject, Message-ID and MIME headers, a UTF-8 body,
// CR LF line ends.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

struct MailMessage {
    std::string from;
    std::string to;
    std::string subject;
    std::string body;
};

// An address we put in a header and in the SMTP envelope: an "@", no
// control characters (CR or LF would start a header of its own), no blanks,
// no angle brackets.
bool IsSafeMailAddress(std::string_view address);

// The message, or nothing when an address is unsafe or the subject holds a
// control character. `now` gives the Date header (local time with its
// offset); `uniquePart` makes the Message-ID's left side.
std::optional<std::string> ComposeMessage(const MailMessage& message, std::time_t now, std::string_view uniquePart);

// "Wed, 16 Dec 2026 14:05:02 +0100".
std::string MailDate(std::time_t now);
// The subject as one header value: as it stands when it is printable ASCII,
// else RFC 2047 encoded words ("=?UTF-8?B?...?=") folded onto lines.
std::string EncodeSubject(std::string_view subject);
// Every line end (CR LF, LF or CR) as CR LF, and a CR LF after the last line.
std::string CrLfText(std::string_view text);
