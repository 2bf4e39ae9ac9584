// The contact book: the contact list and its file, contacts.txt
// (contacts.h), kept in step. The window's list is a view over it; each
// change reaches the file at once. A write that fails leaves the list as
// changed, so that what the person did stays on screen; they are told that
// the file lags behind.
#pragma once

#include "lanterne/contacts.h"

#include <cstddef>
#include <string>
#include <utility>

// Told of each change to the contacts, before and after it, so that a
// display over them (a table model) can follow. Rows are numbered top
// first. Without a display, this base class hears the changes and does
// nothing.
class ContactBookObserver {
public:
    virtual ~ContactBookObserver() = default;
    virtual void BeginInsertTop() {}
    virtual void EndInsert() {}
    virtual void BeginRemove(size_t /*row*/) {}
    virtual void EndRemove() {}
    virtual void BeginReset() {}
    virtual void EndReset() {}
};

class ContactBook {
public:
    explicit ContactBook(std::string path) : path_(std::move(path)) {}
    ContactBook(const ContactBook&) = delete;
    ContactBook& operator=(const ContactBook&) = delete;

    // The contacts as the file holds them; false, with the contacts as they
    // were, when it cannot be opened.
    bool Load();
    // The contact becomes the top row and the file's last line; false when
    // the file could not be written.
    bool AddAtTop(Contact contact);
    // The row goes, and the file is written whole without it; false when it
    // could not be. A row outside the list changes nothing.
    bool Remove(size_t row);

    const ContactList& contacts() const { return contacts_; }
    const std::string& path() const { return path_; }

    // The one display over the contacts, or none.
    void SetObserver(ContactBookObserver* observer) { observer_ = observer ? observer : &quiet_; }

private:
    std::string path_;
    ContactList contacts_;
    ContactBookObserver quiet_;
    ContactBookObserver* observer_ = &quiet_;
};
