// The contact list and its file, contacts.txt: one "name,e-mail" line per
// contact, CR LF line ends. The list's first row is the top of the window's
// list; the file is read in reverse, appended to on add and rewritten whole
// on removal.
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

// Name and address not empty, an "@" in the address, and no line break in
// either: a line break would split the file's line and, in an address, let
// a header be smuggled into the message.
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
