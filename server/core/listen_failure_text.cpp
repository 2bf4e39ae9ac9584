/*
 * Builds the text the operator sees when listening fails. Each public function puts a headline
 * before the explanation from Cause. Cause maps the errno to what went wrong and what to change,
 * pointing to either a command-line flag or the settings file. The port comes in separately
 * because ListenFailure carries only the address and the errno.
 */
#include "server/core/listen_failure_text.h"

#include "settings/profile_folders.h"
#include "settings/server_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Formats into a fixed 512-byte buffer, so snprintf cuts off any longer text. The address is
// always passed, and formats with only %d ignore it; the port is cast to int to match %d.
std::string Format(const char* format, uint32_t port, const std::string& address = {})
{
    char text[512];
    std::snprintf(text, sizeof text, format, static_cast<int>(port), address.c_str());
    return text;
}

// What the system's error says, and what to change: the setting, or the
// command line's value when this run was given one.
std::string Cause(const ListenFailure& failure, uint32_t port)
{
    // The settings file's path is read on each call and named in the remedies.
    const std::string settingsFile = profile::SettingsFilePath();
    const std::string& address = failure.address;
    switch (failure.error) {
    case EACCES:
        return "Permission denied: ports below 1024 need root or the CAP_NET_BIND_SERVICE capability. Choose a "
               "port of 1024 or above: --port 8080 for one run, or \"Port\"=dword:00001f90 (8080) in " +
               settingsFile + ".";
    case EADDRINUSE:
        return "Address in use: another program, or another copy of this server, already listens on port " +
               std::to_string(port) + ". Stop it, or choose another port.";
    case EADDRNOTAVAIL:
        // When the binding address came from the command line, the remedy names --bind rather than
        // the BindingIp setting.
        if (CommandLineOverrides().bindingIp)
            return "Address not available: " + address +
                   " is not an address of this machine. Give --bind one of its addresses, or 0.0.0.0 for all of "
                   "them.";
        return "Address not available: " + address + " is not an address of this machine. Set \"BindingIp\" in " +
               settingsFile + " to one of its addresses, or to 0.0.0.0 for all of them.";
    // Any other errno gets the system's own wording from strerror.
    default:
        return std::string("The system says: ") + std::strerror(failure.error) + ".";
    }
}

}  // namespace

std::string ListenFailureText(const ListenFailure& failure, uint32_t port)
{
    // EADDRINUSE gets a headline about the port alone; every other error names both the port and
    // the address.
    const std::string headline =
        failure.error == EADDRINUSE
            ? Format(
                  "Port %d is already in use!\n\nMake sure there is no other applications or instances of "
                  "Webbary running that are already bound to that port.",
                  port)
            : Format(
                  "Can't listen on port %d and IP %s!\n\nYour IP may have changed from the last time this was "
                  "run",
                  port, failure.address);
    return headline + "\n\n" + Cause(failure, port);
}

std::string PartialListenFailureText(const ListenFailure& failure, uint32_t port)
{
    // Unlike ListenFailureText, the headline always names the address whatever the errno, and a
    // closing line says the other addresses still listen.
    return Format("Can't listen on port %d and IP %s!", port, failure.address) + "\n\n" + Cause(failure, port) +
           "\n\nThe server listens on its other addresses.";
}

std::string ListenRetryFailureText(ListenRetry retry, const ListenFailure& failure, uint32_t port)
{
    // GiveUp's headline says the program exits; TryAgain's asks the operator to check the
    // connection.
    const char* headline = retry == ListenRetry::GiveUp
                               ? "Unable to start the server listening\nEXITING!!!!!!!!!!"
                               : "Unable to start the server listening\nPlease check your connection to the internet";
    // The parentheses make "\n\n" + Cause a std::string first, since adding two const char*
    // pointers would not compile.
    return headline + ("\n\n" + Cause(failure, port));
}
