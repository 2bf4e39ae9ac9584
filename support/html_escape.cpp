/*
 * Escapes the five characters that are special in HTML content and in quoted attributes, and
 * copies every other byte unchanged.
 */
#include "support/html_escape.h"

std::string EscapeHtml(std::string_view text)
{
    std::string out;
    AppendEscapedHtml(out, text);
    return out;
}

void AppendEscapedHtml(std::string& out, std::string_view text)
{
    // No byte of a multi-byte UTF-8 character equals one of these ASCII characters, so such
    // characters pass through intact.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
}
