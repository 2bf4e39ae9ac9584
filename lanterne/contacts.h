// The contact list and its file, contacts.txt: one "name,e-mail" line per
// contact, CR LF line ends. The address is the part after the line's last
// comma, so a name may hold commas. The list's first row is the top of the
// window's list; the file is read in reverse, appended to on add and
// rewritten whole on removal.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Contact {
    std::string name;
    std::string email;

    bool operator==(const Contact&) const = default;
};

using ContactList = std::vector<Contact>;

// Longest name or address a rewrite keeps, in characters.
inline constexpr size_t kMaxContactField = 255;

// The contact as typed in the dialog, each field trimmed as the file's
// reader trims it, so that what the list shows is what comes back.
Contact TypedContact(std::string_view name, std::string_view email);

// Why a contact cannot be kept: the field at fault and the reason, in words
// for the person who typed it.
struct ContactProblem {
    enum class Field { None, Name, Email };
    Field field = Field::None;
    std::string reason;
};

// The name and address must not be empty, the name no longer than a
// rewrite keeps, and the address one a message can be sent to
// (mail_message.h) and without a comma, which would move the split of its
// line. A line break in either would split the file's line.
ContactProblem CheckContact(const Contact& contact);
bool IsValidContact(const Contact& contact);

// The file's contacts, last line first. Blank lines, lines whose address
// part has no "@" (a line without a comma has no address part) and a
// leading byte-order mark are passed over.
ContactList ParseContacts(std::string_view fileText);
// The contact's line as written to the file, ending in CR LF.
std::string ContactLine(const Contact& contact);
// The whole file for a list, top row first, each field cut to
// kMaxContactField characters.
std::string ContactsFileText(const ContactList& contacts);

// Nothing when the file cannot be opened.
std::optional<ContactList> LoadContacts(const std::string& path);
// Appends the contact's line, creating the file when needed. A file whose
// last line has no line end gets one first, so the two never run together.
bool AppendContact(const std::string& path, const Contact& contact);
bool RewriteContacts(const std::string& path, const ContactList& contacts);
