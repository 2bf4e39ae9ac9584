#include "support/json_text.h"

#include <cstdint>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at the front of `text`
// (Unicode, table 3-7), or 0 when there is none; `invalid` is then set to
// the bytes that make up its maximal invalid part (at least one).
size_t Utf8SequenceLength(std::string_view text, size_t& invalid)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    } else {
        invalid = 1;
        return 0;
    }
    size_t taken = 1;
    for (; taken < length && taken < text.size(); ++taken) {
        const uint8_t next = byte(taken);
        const bool fits = taken == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        if (!fits)
            break;
    }
    if (taken == length)
        return length;
    invalid = taken;
    return 0;
}

void AppendControlEscape(std::string& out, uint8_t c)
{
    switch (c) {
    case '\b':
        out += "\\b";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        break;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    size_t plainFrom = 0;
    size_t at = 0;
    // Runs of bytes that need nothing are copied in one go.
    const auto flush = [&] { out.append(text.substr(plainFrom, at - plainFrom)); };
    while (at < text.size()) {
        const uint8_t c = static_cast<uint8_t>(text[at]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            ++at;
            continue;
        }
        if (c >= 0x80) {
            size_t invalid = 0;
            if (size_t length = Utf8SequenceLength(text.substr(at), invalid)) {
                at += length;
                continue;
            }
            flush();
            out += kReplacement;
            at += invalid;
            plainFrom = at;
            continue;
        }
        flush();
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            AppendControlEscape(out, c);
        }
        plainFrom = ++at;
    }
    flush();
    out += '"';
}
