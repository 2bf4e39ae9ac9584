// What a started program is given, built apart from starting it: its
// argument vector and its environment block (CGI/1.1, RFC 3875 section 4).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Request;

// What the environment takes from the server rather than from the request.
struct CgiServerInfo {
    const std::vector<std::string>& processEnvironment;
    std::string_view serverName;
    std::string_view bindingIp;
    uint32_t port = 0;  // the one the request came in on
};

// The server's own environment first, then the request's variables in a
// fixed order, then one HTTP_ variable per header line in name order.
// SERVER_NAME is the address visitors are told (an IPv6 one in brackets),
// SERVER_ADDR the one the request came in at, as it is written alone.
std::vector<std::string> BuildCgiEnvironment(const Request& request, const CgiServerInfo& server);

// The file path, then the decoded query's words; for a PHP page the
// interpreter and the file path. Empty when PHP has no interpreter.
std::vector<std::string> BuildCgiArguments(const Request& request, std::string_view phpLocation);

// Splits a command line into words: blanks and tabs separate them, double
// quotes group, and backslashes escape a double quote (2n backslashes and a
// quote give n backslashes and toggle the grouping; 2n+1 give n and a
// literal quote; backslashes elsewhere are plain characters).
std::vector<std::string> SplitWindowsCommandLine(std::string_view line);
