// Text placed into HTML pages.
#pragma once

#include <string>
#include <string_view>

// "&", "<", ">", '"' and "'" as character references, so that the text can
// stand in an element's content and in a quoted attribute value.
std::string EscapeHtml(std::string_view text);
// The same, appended to `out`.
void AppendEscapedHtml(std::string& out, std::string_view text);
