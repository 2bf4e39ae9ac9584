// The "Content-Disposition" value that has a browser save an answer under a
// name (RFC 6266): a plain quoted name every client reads, and, when the
// name holds more than that form can carry, the exact name in UTF-8 as
// "filename*" (RFC 8187), which clients prefer when they know it.
#pragma once

#include <string>
#include <string_view>

std::string AttachmentDisposition(std::string_view fileName);
