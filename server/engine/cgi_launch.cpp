/*
 * Turns a parsed request and the server's settings into the argument vector and the "name=value"
 * environment strings that a started program receives. BuildCgiEnvironment fills an
 * EnvironmentBlock seeded with the server's own environment and returns its strings through Take.
 * BuildCgiArguments trims the query of a non-PHP request and passes it through
 * SplitWindowsCommandLine, and the resulting words follow the file path.
 */
#include "server/engine/cgi_launch.h"

#include "server/engine/request.h"
#include "support/authority.h"

#include <algorithm>

namespace {

// "/" and what follows the exposed folder's own first component, so that
// "/scripts/upcatch.exe" gives "/upcatch.exe"; in the root, the whole path.
std::string ScriptName(const Request& request)
{
    // In the root the path is returned whole; otherwise its first component is cut off. A path
    // with no second slash, such as "/scripts", gives just "/".
    if (request.folder.kind == FolderKind::Root)
        return request.path;
    std::string_view path(request.path);
    size_t slash = path.find('/', 1);
    return "/" + std::string(slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1));
}

// "user-agent" gives "HTTP_USER_AGENT".
std::string HttpVariableName(std::string_view headerName)
{
    std::string name = "HTTP_" + AsciiUppered(headerName);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// Collects the environment as "name=value" strings, starting from a copy of the given ones. Take
// moves them out, so it is called once, after the last Add.
class EnvironmentBlock {
public:
    explicit EnvironmentBlock(const std::vector<std::string>& start) : entries_(start) {}
    void Add(std::string_view name, std::string_view value)
    {
        std::string entry;
        entry.reserve(name.size() + 1 + value.size());
        entry.append(name).append("=").append(value);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> Take() { return std::move(entries_); }

private:
    std::vector<std::string> entries_;
};

}  // namespace

std::vector<std::string> BuildCgiEnvironment(const Request& request, const CgiServerInfo& server)
{
    EnvironmentBlock block(server.processEnvironment);
    // Added with an empty value, and only for a page run through PHP.
    if (request.runThroughPhp)
        block.Add("REDIRECT_STATUS", "");
    block.Add("GATEWAY_INTERFACE", "CGI/1.1");
    block.Add("SERVER_PROTOCOL", "HTTP/1.1");
    block.Add("REQUEST_METHOD", request.methodText);
    block.Add("SERVER_SOFTWARE", server.serverName);
    block.Add("SERVER_NAME", server.bindingIp);
    block.Add("SERVER_PORT", std::to_string(server.port));
    block.Add("SERVER_ADDR", request.serverAddress);
    block.Add("REQUEST_SCHEME", request.overTls ? "https" : "http");
    if (request.overTls)
        block.Add("HTTPS", "on");
    block.Add("QUERY_STRING", request.rawQuery);
    // With no path, none of these four variables is set at all.
    if (!request.path.empty()) {
        block.Add("PATH_INFO", request.path);
        block.Add("REQUEST_URI", request.path);
        block.Add("SCRIPT_NAME", ScriptName(request));
        block.Add("PATH_TRANSLATED", request.filePath);
    }
    block.Add("REMOTE_HOST", request.remoteHost);
    // A client named by a trusted proxy has no port to tell: its address
    // stands alone.
    block.Add("REMOTE_ADDR", request.remotePort
                                 ? FormatAuthority(request.remoteAddress, static_cast<uint16_t>(request.remotePort))
                                 : request.remoteAddress);
    // A Content-Length or Content-Type header line also reaches the loop below, so it gets an
    // HTTP_ variable as well.
    block.Add("CONTENT_LENGTH", request.HeaderValue("content-length"));
    block.Add("CONTENT_TYPE", request.HeaderValue("content-type"));
    for (const auto& [name, value] : request.headers) {
        std::string variable = HttpVariableName(name);
        // Programs and their libraries take HTTP_PROXY as their own outgoing
        // proxy: a visitor's "Proxy" header must not set it ("httpoxy").
        if (variable == "HTTP_PROXY")
            continue;
        block.Add(variable, value);
    }
    return block.Take();
}

std::vector<std::string> BuildCgiArguments(const Request& request, std::string_view phpLocation)
{
    if (request.runThroughPhp) {
        if (phpLocation.empty())
            return {};
        // No query words here: php-cgi reads command-line words as its own
        // options. PHP takes the query from QUERY_STRING.
        return {std::string(phpLocation), request.filePath};
    }
    std::vector<std::string> arguments{request.filePath};
    // Trailing blanks are cut first: for the query "a b  " the arguments are the file path, "a"
    // and "b". An empty query, or one of blanks only, leaves end at npos and adds no word.
    size_t end = request.query.find_last_not_of(kBlanks);
    std::string_view query(request.query);
    for (std::string& word : SplitWindowsCommandLine(query.substr(0, end == std::string::npos ? 0 : end + 1)))
        arguments.push_back(std::move(word));
    return arguments;
}

std::vector<std::string> SplitWindowsCommandLine(std::string_view line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (size_t i = 0; i < line.size();) {
        char c = line[i];
        if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
            ++i;
            continue;
        }
        // Any other character, a quote included, starts a word, so a pair of quotes on its own
        // yields one empty word.
        inWord = true;
        // A run of backslashes is taken whole. Three backslashes and a quote give one backslash
        // and a literal quote. A run that is elsewhere, or at the end of the line, is kept as it
        // is.
        if (c == '\\') {
            size_t run = line.find_first_not_of('\\', i);
            size_t count = (run == std::string_view::npos ? line.size() : run) - i;
            i += count;
            // With an even count the quote is left for the next turn, where it toggles the
            // grouping.
            if (i < line.size() && line[i] == '"') {
                word.append(count / 2, '\\');
                if (count % 2 == 1) {
                    word.push_back('"');
                    ++i;
                }
            } else {
                word.append(count, '\\');
            }
            continue;
        }
        // An unclosed quote groups everything up to the end of the line into the last word.
        if (c == '"')
            quoted = !quoted;
        else
            word.push_back(c);
        ++i;
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}
