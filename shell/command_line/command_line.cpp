/*
 * Turns the argument list into CommandLineOptions or an error sentence, and supplies the usage
 * text. ParseCommandLine runs a one-shot Parser that reads the arguments left to right. Take
 * matches each option, and an option that needs a value takes the next argument through Value,
 * which advances the shared index at_. The first error stops the walk, so result_.error holds only
 * that one, and at most one profile command may appear. Numbers go through Number for a strict
 * whole-text reading with a range, paths are made absolute, and --bind is checked by
 * ParseBindingAddresses.
 */
#include "shell/command_line/command_line.h"

#include "support/address_list.h"

#include <charconv>
#include <filesystem>

namespace {

constexpr uint32_t kHighestPort = 65535;

// Accepts the text only when all of it is one decimal number inside [lowest, highest]. "80" gives
// 80. "80x" stops before the end, "-1" and an empty text fail in from_chars, and "70000" with
// highest 65535 fails the range; each of these gives nullopt. A number too large for uint32_t
// comes back as an error from from_chars.
std::optional<uint32_t> Number(std::string_view text, uint32_t lowest, uint32_t highest)
{
    uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// Walks the arguments; each option takes what it needs.
class Parser {
public:
    explicit Parser(std::span<const char* const> arguments) : arguments_(arguments) {}

    // The walk stops at the first error. TakeCommand only counts a second profile command and does
    // not refuse it, so "--add-user a --block b" is caught here once every argument is read.
    // result_ is moved out, so a second Run would return a moved-from result.
    ParsedCommandLine Run()
    {
        while (at_ < arguments_.size() && result_.error.empty())
            Take(arguments_[at_++]);
        if (result_.error.empty() && commands_ > 1)
            result_.error = "give one of --add-user, --remove-user, --block and --unblock at a time";
        return std::move(result_);
    }

private:
    void Take(std::string_view option)
    {
        CommandLineOptions& o = result_.options;
        // When --days gets a refused number it keeps its default of 365, and the error NumberValue
        // set still ends the walk.
        if (option == "--headless")
            o.headless = true;
        else if (option == "--help" || option == "-h")
            o.help = true;
        else if (option == "--version")
            o.version = true;
        else if (option == "--port")
            o.port = NumberValue(option, 1, kHighestPort);
        else if (option == "--bind")
            TakeAddress(option);
        else if (option == "--https-port")
            o.httpsPort = NumberValue(option, 0, kHighestPort);
        else if (option == "--tls-certificate")
            o.tlsCertificate = PathValue(option);
        else if (option == "--tls-key")
            o.tlsKey = PathValue(option);
        else if (option == "--root")
            o.root = PathValue(option);
        else if (option == "--camera")
            o.camera = NumberValue(option, 0, UINT32_MAX);
        else if (option == "--days")
            o.days = NumberValue(option, 1, 100000).value_or(o.days);
        else if (option == "--add-user")
            TakeCommand(ProfileCommand::AddUser, option);
        else if (option == "--remove-user")
            TakeCommand(ProfileCommand::RemoveUser, option);
        else if (option == "--block")
            TakeBlock(option);
        else if (option == "--unblock")
            TakeCommand(ProfileCommand::Unblock, option);
        else
            result_.error = "unknown option " + std::string(option);
    }

    // Takes the next argument as it stands, even one that begins with "--". In "--port
    // --headless", "--headless" becomes the port's value and NumberValue refuses it. At the end of
    // the list this sets "needs a value" and returns nullopt.
    std::optional<std::string> Value(std::string_view option)
    {
        if (at_ >= arguments_.size()) {
            result_.error = std::string(option) + " needs a value";
            return std::nullopt;
        }
        return std::string(arguments_[at_++]);
    }

    std::optional<uint32_t> NumberValue(std::string_view option, uint32_t lowest, uint32_t highest)
    {
        std::optional<std::string> text = Value(option);
        if (!text)
            return std::nullopt;
        // A refused number gets a message that quotes the range and the text, e.g. --port takes a
        // number from 1 to 65535, not "0".
        std::optional<uint32_t> value = Number(*text, lowest, highest);
        if (!value)
            result_.error = std::string(option) + " takes a number from " + std::to_string(lowest) + " to " +
                            std::to_string(highest) + ", not \"" + *text + "\"";
        return value;
    }

    void TakeAddress(std::string_view option)
    {
        std::optional<std::string> address = Value(option);
        if (!address)
            return;
        // The address is stored as typed, comma list and all; only the first of the parser's
        // problems is reported.
        BindingAddresses binding = ParseBindingAddresses(*address);
        if (binding.problems.empty())
            result_.options.bindingIp = address;
        else
            result_.error = std::string(option) + ": " + binding.problems.front();
    }

    // Made absolute: the server does not run from the folder it was started in.
    std::optional<std::string> PathValue(std::string_view option)
    {
        std::optional<std::string> path = Value(option);
        if (!path)
            return std::nullopt;
        std::error_code ignored;
        // When absolute fails it gives an empty path, and the text is kept as typed.
        // lexically_normal drops "." and ".." parts without touching the disk: "./www/../site" run
        // from /home/u becomes "/home/u/site".
        std::filesystem::path absolute = std::filesystem::absolute(*path, ignored);
        return absolute.empty() ? *path : absolute.lexically_normal().string();
    }

    void TakeCommand(ProfileCommand command, std::string_view option)
    {
        std::optional<std::string> subject = Value(option);
        if (!subject)
            return;
        // Refuses an empty subject and one that is really the next option, as in "--remove-user
        // --headless". A later command would overwrite command and subject, but commands_ lets Run
        // refuse the pair.
        if (subject->empty() || subject->starts_with("--")) {
            result_.error = std::string(option) + " needs a name or an address";
            return;
        }
        result_.options.command = command;
        result_.options.subject = *subject;
        ++commands_;
    }

    // --block ADDRESS [SECONDS]
    void TakeBlock(std::string_view option)
    {
        TakeCommand(ProfileCommand::Block, option);
        if (at_ < arguments_.size() && !std::string_view(arguments_[at_]).starts_with("--"))
            result_.options.blockSeconds = NumberValue("--block's SECONDS", 1, INT32_MAX);
    }

    std::span<const char* const> arguments_;
    // Index of the next unread argument, shared by Take and every value helper.
    size_t at_ = 0;
    // Profile commands seen so far; Run turns more than one into an error.
    int commands_ = 0;
    ParsedCommandLine result_;
};

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const char* const> arguments)
{
    return Parser(arguments).Run();
}

std::string UsageText()
{
    // The ranges listed here match the bounds Take passes to NumberValue, so keep them in step
    // when either changes.
    return "Usage: Kx_WebServer [OPTION]...\n"
           "A personal web server. The profile is $KX_HOME when it is set, else the XDG folders\n"
           "(settings in ~/.config/MorvaneUtilities/registry.reg).\n"
           "\n"
           "  --headless             run without a window; messages go to stderr\n"
           "  --port N               listen on port N (1-65535) for this run\n"
           "  --bind ADDRESS         listen on this address for this run: IPv4 or IPv6, 0.0.0.0 for every\n"
           "                         IPv4 address, :: for every address, or several in one word\n"
           "                         separated by commas (127.0.0.1,::1)\n"
           "  --root FOLDER          serve FOLDER as the working folder for this run\n"
           "  --https-port N         serve HTTPS on port N (0-65535, 0: no HTTPS) for this run\n"
           "  --tls-certificate FILE the HTTPS certificate (PEM; a chain after it) for this run;\n"
           "                         without it a certificate the server makes for itself\n"
           "  --tls-key FILE         its private key (PEM) for this run, when not in the certificate's file\n"
           "  --camera N             publish the pictures of capture device N (from 0) for this run\n"
           "  --add-user NAME        add an account for password-protected folders, or give it a new\n"
           "                         password; asks twice on a terminal, else reads one line from stdin\n"
           "  --days N               with --add-user: the account lasts N days (default 365)\n"
           "  --remove-user NAME     remove the account\n"
           "  --block ADDRESS [SECONDS]\n"
           "                         refuse a client address, for SECONDS (default 1000 days)\n"
           "  --unblock ADDRESS      stop refusing the address\n"
           "  --version              print the version and exit\n"
           "  --help                 print this help and exit\n"
           "\n"
           "The account and blocking commands change the profile's data files and exit; a server\n"
           "running on the same profile picks the change up.\n";
}
