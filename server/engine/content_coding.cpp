/*
 * Decides whether a media type is worth gzip-compressing and whether an Accept-Encoding value
 * admits gzip. The type test drops parameters, then checks text types, a few known types and +json
 * or +xml suffixes.
 */
#include "server/engine/content_coding.h"

#include "server/engine/quality_value.h"
#include "support/text.h"

#include <optional>

namespace {

// Compared ignoring case, after the text/ prefix and before the suffix test.
constexpr std::string_view kCompressibleTypes[] = {"application/javascript", "application/json", "application/xml"};

// "+json" and "+xml" types (SVG, RSS, Atom, web app manifests) are text in
// those forms.
bool HasTextSuffix(std::string_view type)
{
    // The last plus counts, so "application/ld+json" yields "+json".
    size_t plus = type.rfind('+');
    return plus != std::string_view::npos &&
           (EqualsIgnoreCase(type.substr(plus), "+json") || EqualsIgnoreCase(type.substr(plus), "+xml"));
}

}  // namespace

bool IsCompressibleType(std::string_view mediaType)
{
    // Parameters and spaces go: "text/html; charset=utf-8" is judged as "text/html".
    std::string_view type = TrimView(mediaType.substr(0, mediaType.find(';')));
    if (type.size() >= 5 && EqualsIgnoreCase(type.substr(0, 5), "text/"))
        return true;
    for (std::string_view known : kCompressibleTypes)
        if (EqualsIgnoreCase(type, known))
            return true;
    return HasTextSuffix(type);
}

bool AcceptsGzip(std::string_view acceptEncoding)
{
    std::optional<double> gzip;
    std::optional<double> any;
    // Each comma-separated element's quality comes from its parameters; a later gzip or "*"
    // element overrides an earlier one.
    while (!acceptEncoding.empty()) {
        size_t end = acceptEncoding.find(',');
        std::string_view element = acceptEncoding.substr(0, end);
        acceptEncoding = end == std::string_view::npos ? std::string_view() : acceptEncoding.substr(end + 1);
        size_t semicolon = element.find(';');
        std::string_view coding = TrimView(element.substr(0, semicolon));
        std::string_view parameters = semicolon == std::string_view::npos ? std::string_view()
                                                                          : element.substr(semicolon + 1);
        if (EqualsIgnoreCase(coding, "gzip") || EqualsIgnoreCase(coding, "x-gzip"))
            gzip = QualityOf(parameters);
        else if (coding == "*")
            any = QualityOf(parameters);
    }
    // A named gzip outranks "*": "gzip;q=0, *" gives false, "*;q=0.5" true, and an empty value
    // false.
    return gzip ? *gzip > 0 : any.value_or(0) > 0;
}
