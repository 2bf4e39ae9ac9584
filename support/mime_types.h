// Media types by file-name extension: the system's table (/etc/mime.types),
// with a small built-in table when the system has none.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

inline constexpr std::string_view kDefaultMediaType = "application/octet-stream";

class MediaTypes {
public:
    // Lines "type ext ext ..."; "#" starts a comment. The first type named
    // for an extension counts.
    static MediaTypes Parse(std::string_view mimeTypesText);
    static MediaTypes BuiltIn();

    // The type for an extension (without its dot, any case), or kDefaultMediaType.
    std::string_view For(std::string_view extension) const;

private:
    std::unordered_map<std::string, std::string> byExtension_;  // lower-case extension
};

// The process's table, read from /etc/mime.types on first use.
const MediaTypes& SystemMediaTypes();
// The media type of a file, by the extension of its name.
std::string_view MediaTypeOfFile(std::string_view path);
// The type with "; charset=utf-8" added when it is a "text/" type that names
// no charset of its own.
std::string WithUtf8Charset(std::string_view mediaType);
