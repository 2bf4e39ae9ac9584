#include "lanterne/contacts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "lanterne/text_shape.h"
#include "support/file_store.h"
#include "support/kx_psz.h"
#include "support/text_lines.h"
#include "support/unique_fd.h"

namespace {

// The trim set of the file's lines and fields.
constexpr std::string_view kContactBlanks = " \t\r\n";

std::optional<Contact> ParseContactLine(std::string_view line)
{
    KX_PSZ rest(TrimView(line, kContactBlanks));
    if (rest.empty())
        return std::nullopt;
    Contact contact;
    contact.name = rest.strtok(",").trim(kContactBlanks);
    contact.email = rest.trim(kContactBlanks);
    if (contact.email.find('@') == std::string::npos)
        return std::nullopt;
    return contact;
}

bool EndsWithLineEnd(int fd)
{
    struct stat st;
    char last = '\n';
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        return ::pread(fd, &last, 1, st.st_size - 1) == 1 && last == '\n';
    return true;
}

}  // namespace

bool IsValidContact(const Contact& contact)
{
    return !contact.name.empty() && !contact.email.empty() && contact.email.find('@') != std::string::npos &&
           !HasLineBreak(contact.name) && !HasLineBreak(contact.email);
}

ContactList ParseContacts(std::string_view fileText)
{
    TakeByteOrderMark(fileText);
    ContactList contacts;
    std::string_view line, eol;
    while (TakeLine(fileText, line, eol)) {
        if (std::optional<Contact> contact = ParseContactLine(line))
            contacts.push_back(std::move(*contact));
    }
    std::reverse(contacts.begin(), contacts.end());
    return contacts;
}

std::string ContactLine(const Contact& contact)
{
    return contact.name + "," + contact.email + "\r\n";
}

std::string ContactsFileText(const ContactList& contacts)
{
    std::string text;
    for (const Contact& contact : contacts)
        text += ContactLine({CutToChars(contact.name, kMaxContactField), CutToChars(contact.email, kMaxContactField)});
    return text;
}

std::optional<ContactList> LoadContacts(const std::string& path)
{
    FileRead file = ReadWholeFile(path);
    if (file.status != ReadStatus::Ok)
        return std::nullopt;
    return ParseContacts(file.text);
}

bool AppendContact(const std::string& path, const Contact& contact)
{
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, kPrivateFileMode));
    if (!fd)
        return false;
    std::string line = (EndsWithLineEnd(fd.get()) ? "" : "\r\n") + ContactLine(contact);
    return WriteAll(fd.get(), line);
}

bool RewriteContacts(const std::string& path, const ContactList& contacts)
{
    return ReplaceFile(path, ContactsFileText(contacts)).has_value();
}
