/*
 * Manages a login autostart entry as a desktop file under the user's config folder: turning it on
 * writes the file with a quoted Exec line, turning it off deletes it, and checking reads it for a
 * Hidden=true line. Command arguments are quoted for the Exec key and then escaped once more as a
 * string value, and any text with a line break is refused, since it would split the file's keys.
 */
#include "support/autostart.h"

#include "support/file_store.h"
#include "support/files.h"
#include "support/text_lines.h"
#include "support/xdg_folders.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr std::string_view kReservedInExec = " \t\"'\\><~|&;$*?#()`";
constexpr mode_t kDesktopFileMode = 0644;

std::string QuoteExecArgument(std::string_view argument)
{
    std::string quoted;
    // Empty arguments and those holding a reserved character go in double quotes; others go in as
    // they stand.
    bool needsQuotes = argument.empty() || argument.find_first_of(kReservedInExec) != std::string_view::npos;
    if (needsQuotes)
        quoted += '"';
    for (char c : argument) {
        if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\'))
            quoted += '\\';
        quoted += c;
        // Percent is doubled in every argument, quoted or not, since a single % starts a field
        // code in an Exec value.
        if (c == '%')
            quoted += '%';
    }
    if (needsQuotes)
        quoted += '"';
    return quoted;
}

// Desktop-entry string values escape the backslash itself once more.
std::string EscapeStringValue(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace

std::string DesktopExecValue(const std::vector<std::string>& command)
{
    if (command.empty() || command.front().empty())
        return {};
    std::string line;
    for (const std::string& argument : command) {
        if (HasLineBreak(argument))
            return {};
        if (!line.empty())
            line += ' ';
        line += QuoteExecArgument(argument);
    }
    // Escaping after quoting doubles the backslashes added above: the argument a"b is quoted
    // "a\"b" and written to the file as "a\\"b".
    return EscapeStringValue(line);
}

std::string AutostartFilePath(std::string_view id)
{
    return JoinPath(JoinPath(XdgConfigHome(), "autostart"), std::string(id) + ".desktop");
}

bool IsAutostartOn(std::string_view id)
{
    FileRead file = ReadWholeFile(AutostartFilePath(id));
    if (file.status != ReadStatus::Ok)
        return false;
    std::string_view text = file.text;
    std::string_view line, eol;
    while (TakeLine(text, line, eol)) {
        // Only this exact line turns the entry off; a readable file without it counts as on.
        if (line == "Hidden=true")
            return false;
    }
    return true;
}

std::vector<std::string> CommandOnThisProfile(std::vector<std::string> command)
{
    const char* home = std::getenv("KX_HOME");
    if (!home || !*home)
        return command;
    std::error_code error;
    // A relative profile path is made absolute, so the entry does not depend on the folder it is
    // started from; when that fails the value is passed as it stands.
    std::filesystem::path absolute = std::filesystem::absolute(home, error);
    std::vector<std::string> run = {"/usr/bin/env", "KX_HOME=" + (error ? std::string(home) : absolute.string())};
    run.insert(run.end(), command.begin(), command.end());
    return run;
}

bool TurnAutostartOn(const AutostartEntry& entry)
{
    std::string exec = DesktopExecValue(entry.command);
    if (exec.empty() || HasLineBreak(entry.name) || HasLineBreak(entry.comment))
        return false;
    std::string text = "[Desktop Entry]\nType=Application\nName=" + EscapeStringValue(entry.name) + "\n";
    if (!entry.comment.empty())
        text += "Comment=" + EscapeStringValue(entry.comment) + "\n";
    text += "Exec=" + exec + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    std::string path = AutostartFilePath(entry.id);
    // The autostart folder is created first, since it may not exist yet.
    return MakeFolders(std::string(ExtractDirectory(path))) && ReplaceFile(path, text, kDesktopFileMode).has_value();
}

bool TurnAutostartOff(std::string_view id)
{
    // A file that is already gone counts as off, so turning the entry off twice still succeeds.
    return ::unlink(AutostartFilePath(id).c_str()) == 0 || errno == ENOENT;
}
