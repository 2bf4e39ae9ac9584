/*
 * Carries out the operator's requests without a display. Each message, question, address and
 * fingerprint becomes a line on stderr. Each question gets the answer a cancel or a No would give,
 * and ending the program quits the event loop passed in at construction.
 */
#include "shell/headless/headless_operator.h"

#include "support/event_loop.h"

#include <cstdio>
#include <string>

void HeadlessOperator::ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon)
{
    // Any icon other than Error or Warning prints as a note.
    const char* level = icon == MessageIcon::Error ? "error" : icon == MessageIcon::Warning ? "warning" : "note";
    // The views need not end in a null, so "%.*s" prints each one by its size.
    std::fprintf(stderr, "%.*s: %s: %.*s\n", int(caption.size()), caption.data(), level, int(text.size()), text.data());
}

std::optional<std::string> HeadlessOperator::AskRootFolder(std::string_view current)
{
    std::fprintf(stderr, "HTTP Root Folder: %.*s %.*s (no display to ask on)\n", int(kRootFolderQuestion.size()),
                 kRootFolderQuestion.data(), int(current.size()), current.data());
    return std::nullopt;
}

void HeadlessOperator::OpenHomePage(std::string_view url)
{
    std::fprintf(stderr, "Home page: %.*s\n", int(url.size()), url.data());
}

void HeadlessOperator::EndProgram(int exitCode)
{
    // Quit makes the loop's Run return exitCode, and RunHeadless returns that as its status.
    loop_.Quit(exitCode);
}

bool HeadlessOperator::AskYesNo(std::string_view text, std::string_view caption)
{
    std::fprintf(stderr, "%.*s: %.*s No (no display to ask on)\n", int(caption.size()), caption.data(),
                 int(text.size()), text.data());
    return false;
}

void HeadlessOperator::ShowListening(std::string_view title, const std::vector<std::string>& urls)
{
    std::fprintf(stderr, "%.*s\n", int(title.size()), title.data());
    // An empty list prints the title alone.
    for (const std::string& url : urls)
        std::fprintf(stderr, "Listening at %s\n", url.c_str());
}

void HeadlessOperator::ShowCertificate(std::string_view fingerprint)
{
    std::fprintf(stderr, "Certificate fingerprint (SHA-256): %.*s\n", int(fingerprint.size()), fingerprint.data());
}
