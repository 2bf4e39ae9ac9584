/*
 * Keeps the password database as an IniFile copy of the file plus a CredentialCache of keys found
 * right or recently wrong. A check is BeginCheck, a hash done by the caller, then FinishCheck.
 * FinishCheck records a wrong password or hands over to Accept, which re-reads the file under the
 * exclusive lock, confirms that the checked stored form is still there and writes the new last
 * access. Save and Edit both end in WriteRows under the lock. WriteRows writes every row, removes
 * deleted sections and clears the cache. BeginCheck, FinishCheck and Accept also clear the cache
 * whenever their refresh finds the file changed.
 */
#include "site/password_db.h"

#include "site/password_hash.h"
#include "support/file_lock.h"
#include "support/text.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <utility>

namespace {

constexpr std::string_view kPasswordKey = "pw";
constexpr std::string_view kTimesKey = "times";
// How long a wrong password is remembered, in file-time units (100 ns).
constexpr FileTime kRejectedLifetime = 60ull * 10'000'000;

// Cuts by bytes, so two names that differ only after the 63rd byte share one section.
std::string_view Cut(std::string_view text, size_t maxChars)
{
    return text.substr(0, maxChars);
}

// Up to three unsigned decimal numbers separated by commas, read until the
// first that cannot be read; the missing ones are `now`.
std::array<FileTime, 3> ParseTimes(std::string_view text, FileTime now)
{
    // Times that cannot be read stay now: "5,7" gives {5, 7, now}, and "abc" gives now three
    // times.
    std::array<FileTime, 3> times{now, now, now};
    for (size_t i = 0; i < times.size(); ++i) {
        if (i > 0) {
            if (!text.starts_with(','))
                break;
            text.remove_prefix(1);
        }
        // Blanks are trimmed before a number, but the comma check comes before the trim, so "5 ,7"
        // stops after 5.
        text = TrimView(text, " \t");
        size_t digits = 0;
        FileTime value = 0;
        for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits)
            value = value * 10 + static_cast<FileTime>(text[digits] - '0');
        // No digits ends the reading, and the rest keep now.
        if (digits == 0)
            break;
        times[i] = value;
        text.remove_prefix(digits);
    }
    return times;
}

std::string FormatTimes(FileTime start, FileTime lastAccess, FileTime expire)
{
    char text[80];
    // Plain comma-separated decimals, which ParseTimes reads back.
    std::snprintf(text, sizeof text, "%" PRIu64 ",%" PRIu64 ",%" PRIu64, start, lastAccess, expire);
    return text;
}

}  // namespace

PasswordDatabase::PasswordDatabase(std::string path, Clock now) : file_(std::move(path)), now_(std::move(now)) {}

std::optional<PasswordDatabase::Entry> PasswordDatabase::FindEntry(std::string_view name, FileTime now) const
{
    const IniDocument& document = file_.document();
    std::optional<std::string_view> stored = document.Get(name, kPasswordKey);
    std::optional<std::string_view> times = document.Get(name, kTimesKey);
    // A section missing either key, or with either one empty, counts as no account: Rows skips it
    // and checks give NoEntry.
    if (!stored || stored->empty() || !times || times->empty())
        return std::nullopt;
    auto [start, lastAccess, expire] = ParseTimes(*times, now);
    return Entry{std::string(*stored), start, lastAccess, expire};
}

void PasswordDatabase::WriteEntry(std::string_view name, const Entry& entry)
{
    IniDocument& document = file_.document();
    document.Put(name, kPasswordKey, entry.storedForm);
    document.Put(name, kTimesKey, FormatTimes(entry.start, entry.lastAccess, entry.expire));
}

PasswordDatabase::CheckStart PasswordDatabase::BeginCheck(std::string_view name, std::string_view password)
{
    // Cut before any lookup, so checks and writes use the same section name that WriteRows uses.
    name = Cut(name, kMaxUserNameChars);
    if (file_.Refresh())
        verified_.Clear();  // changed by someone else: verify afresh
    // An empty password is refused before the clock or the file entry is read.
    if (password.empty())
        return {CredentialCheck::NoEntry, {}};
    FileTime now = now_();
    std::optional<Entry> entry = FindEntry(name, now);
    std::string stored = entry ? std::move(entry->storedForm) : std::string(UnknownNameHash());
    std::string key = verified_.KeyOf(name, password, stored);
    // A verified key counts only while the entry exists. Accept still runs, so the last access is
    // written.
    if (entry && verified_.Holds(key))
        return {Accept(name, password, stored), {}};
    // A rejection from the last minute answers at once. The verdict depends on whether the name
    // has an entry now.
    if (verified_.HoldsRejected(key, now))
        return {entry ? CredentialCheck::WrongPassword : CredentialCheck::NoEntry, {}};
    // No verdict: the caller must hash against this stored form and pass the same name, password
    // and form to FinishCheck.
    return {std::nullopt, std::move(stored)};
}

CredentialCheck PasswordDatabase::FinishCheck(std::string_view name, std::string_view password,
                                              std::string_view storedForm, bool matches)
{
    name = Cut(name, kMaxUserNameChars);
    if (file_.Refresh())
        verified_.Clear();
    FileTime now = now_();
    if (!matches) {
        // The rejection is held until 60 seconds from now, so a repeat within that time skips the
        // hash in BeginCheck.
        verified_.AddRejected(verified_.KeyOf(name, password, storedForm), now + kRejectedLifetime);
        std::optional<Entry> entry = FindEntry(name, now);
        return entry && entry->storedForm == storedForm ? CredentialCheck::WrongPassword : CredentialCheck::NoEntry;
    }
    return Accept(name, password, storedForm);
}

CredentialCheck PasswordDatabase::Check(std::string_view name, std::string_view password)
{
    CheckStart start = BeginCheck(name, password);
    if (start.verdict)
        return *start.verdict;
    // Hashes on the calling thread, between the two halves.
    return FinishCheck(name, password, start.storedForm, PasswordMatches(password, start.storedForm));
}

// The right password for `checkedForm`: the last access becomes now, written
// under the file's lock into the file as it is then. NoEntry when the entry
// has changed since its check.
CredentialCheck PasswordDatabase::Accept(std::string_view name, std::string_view password, std::string_view checkedForm)
{
    // A clear value from an earlier version is replaced by its hash, made
    // before the lock is taken: the other writers wait for the lock.
    std::optional<std::string> rehashed;
    // A stored value that does not parse as a hash is taken as a clear password.
    if (!IsPasswordHash(checkedForm))
        rehashed = HashPassword(password);
    // The lock is taken before the refresh, so the copy that is checked is the one written back.
    FileLock lock = FileLock::Exclusive(file_.path());
    if (file_.Refresh())
        verified_.Clear();
    FileTime now = now_();
    std::optional<Entry> entry = FindEntry(name, now);
    // Another writer changed or removed the entry after it was checked.
    if (!entry || entry->storedForm != checkedForm)
        return CredentialCheck::NoEntry;
    verified_.Add(verified_.KeyOf(name, password, checkedForm));
    entry->lastAccess = now;
    if (rehashed) {
        entry->storedForm = std::move(*rehashed);
        // The key for the new hashed form is added too, so a later check against that form also
        // finds it verified.
        verified_.Add(verified_.KeyOf(name, password, entry->storedForm));
    }
    // Without the lock, writing could undo another writer's change.
    if (lock) {
        WriteEntry(name, *entry);
        file_.SaveChanges();
    }
    // The last access is written even for an expired account. Expiry is strict: expire equal to
    // now still gives Accepted.
    return entry->expire < now ? CredentialCheck::Expired : CredentialCheck::Accepted;
}

std::vector<PasswordRow> PasswordDatabase::Rows()
{
    // Unlike the checks, this refresh does not clear the cache.
    file_.Refresh();
    FileTime now = now_();
    std::vector<PasswordRow> rows;
    for (const std::string& name : file_.document().SectionNames()) {
        // Only complete accounts become rows, in section order.
        if (std::optional<Entry> entry = FindEntry(name, now))
            rows.push_back({name, entry->storedForm, std::nullopt, entry->start, entry->lastAccess, entry->expire});
    }
    return rows;
}

PasswordRow PasswordDatabase::NewRow(std::string_view name, std::string_view password) const
{
    FileTime now = now_();
    // A new row has no stored form yet; its typed password is hashed when it is saved.
    return {std::string(name), {}, std::string(password), now, now, OneYearLater(now)};
}

bool PasswordDatabase::Save(std::vector<PasswordRow> rows, const std::vector<std::string>& deletedNames)
{
    // Hashed before the lock is taken: the server waits for it.
    for (PasswordRow& row : rows) {
        // exchange also clears typedPassword, so WriteRows does not hash the password a second
        // time under the lock.
        if (row.typedPassword)
            row.storedForm = HashPassword(*std::exchange(row.typedPassword, std::nullopt));
    }
    FileLock lock = FileLock::Exclusive(file_.path());
    // Without the lock nothing is written.
    if (!lock)
        return false;
    file_.Refresh();
    return WriteRows(rows, deletedNames);
}

bool PasswordDatabase::Edit(const Change& change)
{
    FileLock lock = FileLock::Exclusive(file_.path());
    if (!lock)
        return false;
    // With the lock held, Rows re-reads the file, so `change` sees its current contents.
    std::vector<PasswordRow> rows = Rows();
    std::vector<std::string> deletedNames;
    // If `change` returns false, nothing is written.
    return change(rows, deletedNames) && WriteRows(rows, deletedNames);
}

// Under the file's lock, with the copy just refreshed.
bool PasswordDatabase::WriteRows(const std::vector<PasswordRow>& rows, const std::vector<std::string>& deletedNames)
{
    // A copy, so that names saved again as rows can be dropped from it.
    std::vector<std::string> deleted = deletedNames;
    FileTime now = now_();
    // Requests served while the dialog was open moved last access times on:
    // a row read before them must not set them back.
    std::vector<std::optional<Entry>> before;
    // Read before any row is written, so each row is compared with the file as it was, even when
    // two rows cut to the same name.
    for (const PasswordRow& row : rows)
        before.push_back(FindEntry(Cut(row.name, kMaxUserNameChars), now));
    for (size_t i = 0; i < rows.size(); ++i) {
        const PasswordRow& row = rows[i];
        // A name that is both deleted and saved as a row (ignoring case) keeps its section.
        std::erase_if(deleted, [&](const std::string& gone) { return EqualsIgnoreCase(gone, row.name); });
        std::string_view name = Cut(row.name, kMaxUserNameChars);
        // A new account takes start and last access from now, and only its expiry from the row.
        Entry record{row.storedForm, now, now, row.expire};
        if (FindEntry(name, now)) {
            record.start = row.start;
            // For example, a row's last access of 100 and the file's 150 write 150.
            record.lastAccess = before[i] ? std::max(row.lastAccess, before[i]->lastAccess) : row.lastAccess;
        }
        // Typed passwords given through Edit are hashed here, under the lock.
        if (row.typedPassword)
            record.storedForm = HashPassword(*row.typedPassword);
        WriteEntry(name, record);
    }
    for (const std::string& name : deleted)
        file_.document().RemoveSection(Cut(name, kMaxUserNameChars));
    // Stored forms may have changed, so no earlier verification is kept.
    verified_.Clear();
    return file_.Save();
}
