/*
 * Converts between bytes and standard-alphabet Base64 by streaming bits through an accumulator:
 * decoding adds six bits per symbol and emits a byte whenever eight are pending, and encoding does
 * the reverse with eight in and six out.
 */
#include "support/base64.h"

#include "support/text.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the alphabet maps to -1, so blanks or "=" inside the text make decoding fail.
constexpr std::array<int8_t, 256> MakeDecodeTable()
{
    std::array<int8_t, 256> table{};
    table.fill(-1);
    for (size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}

constexpr auto kDecode = MakeDecodeTable();

}  // namespace

bool Base64Decode(std::string_view text, std::string& out)
{
    text = TrimView(text);
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    // A single leftover symbol carries only six bits, too few for a byte, while two or three give
    // one or two bytes; for example, "TWE" yields two.
    if (text.size() % 4 == 1)
        return false;
    out.clear();
    out.reserve(text.size() * 3 / 4);
    uint32_t bits = 0;
    int pending = 0;
    for (char c : text) {
        int8_t value = kDecode[static_cast<unsigned char>(c)];
        if (value < 0)
            return false;
        bits = (bits << 6) | static_cast<uint32_t>(value);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            out.push_back(static_cast<char>((bits >> pending) & 0xFF));
        }
    }
    return true;
}

std::string Base64Encode(std::string_view bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    uint32_t bits = 0;
    int pending = 0;
    for (char c : bytes) {
        bits = (bits << 8) | static_cast<unsigned char>(c);
        pending += 8;
        while (pending >= 6) {
            pending -= 6;
            out.push_back(kAlphabet[(bits >> pending) & 63]);
        }
    }
    // The last two or four bits are shifted up and zero-filled into a final symbol, so the byte
    // "M" becomes "TQ".
    if (pending > 0)
        out.push_back(kAlphabet[(bits << (6 - pending)) & 63]);
    return out;
}
