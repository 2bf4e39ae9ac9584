#include "server/engine/content_disposition.h"

namespace {

// Printable ASCII but the quote and the backslash, which a quoted string
// would have to escape and some clients do not unescape.
bool FitsQuotedName(unsigned char byte)
{
    return byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\';
}

// RFC 8187's attr-char: what a value may hold without percent-encoding.
bool IsAttrChar(unsigned char byte)
{
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9'))
        return true;
    for (char allowed : std::string_view("!#$&+-.^_`|~"))
        if (byte == static_cast<unsigned char>(allowed))
            return true;
    return false;
}

std::string PercentEncoded(std::string_view name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (IsAttrChar(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

}  // namespace

std::string AttachmentDisposition(std::string_view fileName)
{
    std::string plain;
    for (char c : fileName)
        plain += FitsQuotedName(static_cast<unsigned char>(c)) ? c : '_';
    std::string value = "attachment; filename=\"" + plain + "\"";
    if (plain != fileName)
        value += "; filename*=UTF-8''" + PercentEncoded(fileName);
    return value;
}
