/*
 * Reads, checks and writes the contact file. ParseContacts trims each line, splits it at its last
 * comma and drops lines whose address has no "@". AppendContact adds one line at the end of the
 * file, while RewriteContacts replaces the whole file with the list's text. CheckContact returns
 * the first problem found, testing the name before the address.
 */
#include "lanterne/contacts.h"

#include "lanterne/mail_message.h"
#include "lanterne/text_shape.h"
#include "support/file_store.h"
#include "support/text.h"
#include "support/text_lines.h"
#include "support/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// The trim set of the file's lines and fields.
constexpr std::string_view kContactBlanks = " \t\r\n";

// Split at the last comma: lines written before names could hold commas
// read the same, since no address holds one.
std::optional<Contact> ParseContactLine(std::string_view line)
{
    line = TrimView(line, kContactBlanks);
    size_t comma = line.rfind(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    Contact contact = TypedContact(line.substr(0, comma), line.substr(comma + 1));
    if (contact.email.find('@') == std::string::npos)
        return std::nullopt;
    return contact;
}

bool EndsWithLineEnd(int fd)
{
    // A file that cannot be stat'ed, or an empty one, counts as ending in a line end, so no break
    // is added. A pread that fails counts as not ending in one, so an extra CR LF is written.
    struct stat st;
    char last = '\n';
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        return ::pread(fd, &last, 1, st.st_size - 1) == 1 && last == '\n';
    return true;
}

}  // namespace

Contact TypedContact(std::string_view name, std::string_view email)
{
    return {std::string(TrimView(name, kContactBlanks)), std::string(TrimView(email, kContactBlanks))};
}

ContactProblem CheckContact(const Contact& contact)
{
    using Field = ContactProblem::Field;
    const std::string longest = std::to_string(kMaxContactField);
    if (contact.name.empty())
        return {Field::Name, "Type the contact's name."};
    if (HasLineBreak(contact.name))
        return {Field::Name, "The name must fit on one line."};
    if (CharCount(contact.name) > kMaxContactField)
        return {Field::Name, "The name is longer than " + longest + " characters."};
    if (contact.email.empty())
        return {Field::Email, "Type the contact's e-mail address."};
    if (contact.email.find('@') == std::string::npos)
        return {Field::Email, "The e-mail address needs an \"@\", as in friend@example.org."};
    if (contact.email.find(',') != std::string::npos)
        return {Field::Email, "An e-mail address holds no comma: add each address as a contact of its own."};
    if (CharCount(contact.email) > kMaxContactField)
        return {Field::Email, "The e-mail address is longer than " + longest + " characters."};
    if (!IsSafeMailAddress(contact.email))
        return {Field::Email,
                "The e-mail address needs text on both sides of the \"@\", and no blanks, "
                "\"<\", \">\" or control characters."};
    return {};
}

bool IsValidContact(const Contact& contact)
{
    return CheckContact(contact).field == ContactProblem::Field::None;
}

ContactList ParseContacts(std::string_view fileText)
{
    // The byte-order mark is removed before the split into lines; otherwise its bytes would start
    // the first contact's name.
    TakeByteOrderMark(fileText);
    ContactList contacts;
    std::string_view line, eol;
    while (TakeLine(fileText, line, eol)) {
        if (std::optional<Contact> contact = ParseContactLine(line))
            contacts.push_back(std::move(*contact));
    }
    // The reversal makes the file's last line the first row, so a contact appended by
    // AppendContact shows at the top after a reload.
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
    // kPrivateFileMode applies only when open creates the file; an existing file keeps its mode.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, kPrivateFileMode));
    if (!fd)
        return false;
    // When the last byte is not '\n', a CR LF goes first so the new line does not join the old
    // last one; O_APPEND puts both at the end.
    std::string line = (EndsWithLineEnd(fd.get()) ? "" : "\r\n") + ContactLine(contact);
    return WriteAll(fd.get(), line);
}

bool RewriteContacts(const std::string& path, const ContactList& contacts)
{
    return ReplaceFile(path, ContactsFileText(contacts)).has_value();
}
