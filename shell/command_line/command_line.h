// The program's command line: the options, their parsing (errors come back
// as values, never as exits) and the usage text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// A profile command changes the profile's data files and ends the program.
enum class ProfileCommand { None, AddUser, RemoveUser, Block, Unblock };

struct CommandLineOptions {
    bool headless = false;
    bool help = false;
    bool version = false;
    // For this run only, over the settings file.
    std::optional<uint32_t> port;
    std::optional<std::string> bindingIp;
    std::optional<std::string> root;
    std::optional<uint32_t> camera;
    std::optional<uint32_t> httpsPort;  // 0: no HTTPS
    std::optional<std::string> tlsCertificate;
    std::optional<std::string> tlsKey;

    ProfileCommand command = ProfileCommand::None;
    std::string subject;                   // the user name or the address the command is about
    uint32_t days = 365;                   // --add-user: how long the account lasts
    std::optional<uint32_t> blockSeconds;  // --block: how long; none for the usual 1000 days
};

struct ParsedCommandLine {
    CommandLineOptions options;
    std::string error;  // empty when the command line was understood
};

// `arguments` without the program's name.
ParsedCommandLine ParseCommandLine(std::span<const char* const> arguments);
std::string UsageText();
