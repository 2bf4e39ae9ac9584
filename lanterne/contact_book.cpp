/*
 * Keeps the contact list and its file in step, telling the observer before and after each change
 * so that a view can follow.
 */
#include "lanterne/contact_book.h"

#include <optional>
#include <utility>

bool ContactBook::Load()
{
    std::optional<ContactList> read = LoadContacts(path_);
    if (!read)
        return false;
    observer_->BeginReset();
    contacts_ = std::move(*read);
    observer_->EndReset();
    return true;
}

bool ContactBook::AddAtTop(Contact contact)
{
    observer_->BeginInsertTop();
    contacts_.insert(contacts_.begin(), contact);
    observer_->EndInsert();
    return AppendContact(path_, contact);
}

bool ContactBook::Remove(size_t row)
{
    // An out-of-range row reports success, since no file write is needed.
    if (row >= contacts_.size())
        return true;
    observer_->BeginRemove(row);
    contacts_.erase(contacts_.begin() + static_cast<std::ptrdiff_t>(row));
    observer_->EndRemove();
    return RewriteContacts(path_, contacts_);
}
