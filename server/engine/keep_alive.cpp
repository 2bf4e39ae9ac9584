/*
 * Reads the request's version and Connection header to decide whether the connection stays open
 * and whether chunked bodies may be sent, and uses the method and status to decide whether an
 * answer has a body.
 */
#include "server/engine/keep_alive.h"

#include "server/engine/request.h"
#include "support/text.h"

#include <string_view>

namespace {

// Whether the comma-separated list holds the token, in any case.
bool ListHolds(std::string_view list, std::string_view token)
{
    // Each comma-separated item is trimmed and compared ignoring case, so "Keep-Alive , close"
    // holds both tokens; an empty header holds none.
    while (!list.empty()) {
        size_t comma = list.find(',');
        if (EqualsIgnoreCase(TrimView(list.substr(0, comma)), token))
            return true;
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return false;
}

}  // namespace

bool ClientKeepsAlive(const Request& request)
{
    std::string_view connection = request.HeaderValue("connection");
    if (request.version == "HTTP/1.1")
        return !ListHolds(connection, "close");
    if (request.version == "HTTP/1.0")
        return ListHolds(connection, "keep-alive") && !ListHolds(connection, "close");
    // Versions are compared exactly, so any other string, an empty one included, closes the
    // connection.
    return false;
}

bool ClientTakesChunks(const Request& request)
{
    return request.version == "HTTP/1.1";
}

bool AnswerHasNoBody(const Request& request, int status)
{
    return request.isHead() || (status >= 100 && status < 200) || status == 204 || status == 304;
}
