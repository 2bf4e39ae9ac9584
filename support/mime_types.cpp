/*
 * Builds a map from extensions to media types out of mime.types-format text, either
 * /etc/mime.types read once per process or the built-in list. Lookups lower both the stored
 * extensions and the queried one, so case never matters.
 */
#include "support/mime_types.h"

#include "support/file_store.h"
#include "support/files.h"
#include "support/text.h"
#include "support/text_lines.h"

namespace {

constexpr const char* kSystemTable = "/etc/mime.types";

// For systems without a table: what a personal site mostly holds.
constexpr std::string_view kBuiltInTable =
    "text/html html htm shtml\n"
    "text/plain txt text log\n"
    "text/css css\n"
    "text/javascript js mjs\n"
    "text/xml xml\n"
    "text/csv csv\n"
    "application/json json\n"
    "application/pdf pdf\n"
    "application/zip zip\n"
    "application/gzip gz\n"
    "application/x-tar tar\n"
    "application/wasm wasm\n"
    "image/jpeg jpeg jpg jpe\n"
    "image/png png\n"
    "image/gif gif\n"
    "image/bmp bmp\n"
    "image/webp webp\n"
    "image/svg+xml svg svgz\n"
    "image/x-icon ico\n"
    "audio/mpeg mp3\n"
    "audio/ogg ogg oga\n"
    "audio/wav wav\n"
    "video/mp4 mp4\n"
    "video/webm webm\n"
    "video/mpeg mpeg mpg\n"
    "font/woff woff\n"
    "font/woff2 woff2\n";

}  // namespace

MediaTypes MediaTypes::Parse(std::string_view text)
{
    MediaTypes table;
    std::string_view line, eol;
    while (TakeLine(text, line, eol)) {
        // Everything from '#' onward is dropped, so a line that starts with '#' yields no words.
        line = line.substr(0, line.find('#'));

        std::string_view type;
        for (size_t at = 0;;) {
            at = line.find_first_not_of(kBlanks, at);
            if (at == std::string_view::npos)
                break;
            // At the last word find_first_of returns npos, and std::min clamps that to the line
            // end.
            size_t end = std::min(line.find_first_of(kBlanks, at), line.size());
            std::string_view word = line.substr(at, end - at);
            if (type.empty())
                type = word;
            else
                table.byExtension_.try_emplace(AsciiLowered(word), type);
            at = end;
        }
    }
    return table;
}

MediaTypes MediaTypes::BuiltIn()
{
    return Parse(kBuiltInTable);
}

std::string_view MediaTypes::For(std::string_view extension) const
{
    auto found = byExtension_.find(AsciiLowered(extension));
    return found == byExtension_.end() ? kDefaultMediaType : std::string_view(found->second);
}

const MediaTypes& SystemMediaTypes()
{
    // The lambda runs once. Any read status other than Ok selects the built-in table, while a
    // readable but empty file gives an empty table in which every lookup returns
    // kDefaultMediaType.
    static const MediaTypes kTable = [] {
        FileRead read = ReadWholeFile(kSystemTable);
        return read.status == ReadStatus::Ok ? MediaTypes::Parse(read.text) : MediaTypes::BuiltIn();
    }();
    return kTable;
}

std::string_view MediaTypeOfFile(std::string_view path)
{
    return SystemMediaTypes().For(ExtractFileExt(path));
}

std::string WithUtf8Charset(std::string_view mediaType)
{
    std::string type(mediaType);
    // "text/html" gains "; charset=utf-8". "text/plain; Charset=latin1" is left as it stands
    // because the search runs on a lowered copy, and "image/png" is not a text type.
    if (StartsWithIgnoreCase(mediaType, "text/") && AsciiLowered(mediaType).find("charset=") == std::string::npos)
        type += "; charset=utf-8";
    return type;
}
