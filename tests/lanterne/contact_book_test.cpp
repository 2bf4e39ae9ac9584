// The contact book: its list and contacts.txt kept in step through adds
// and removals, what a failed write leaves, and the changes a display over
// it is told.
#include "lanterne/contact_book.h"

#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::ReadText;
using testing_support::TempFolder;
using testing_support::WriteText;

const Contact kAnn{"Ann", "ann@example.com"};
const Contact kBob{"Bob", "bob@example.org"};
const Contact kCarl{"Carl Smith, Jr.", "carl@example.net"};

class RecordingObserver : public ContactBookObserver {
public:
    void BeginInsertTop() override { told.push_back("insert top"); }
    void EndInsert() override { told.push_back("inserted"); }
    void BeginRemove(size_t row) override { told.push_back("remove " + std::to_string(row)); }
    void EndRemove() override { told.push_back("removed"); }
    void BeginReset() override { told.push_back("reset"); }
    void EndReset() override { told.push_back("was reset"); }

    std::vector<std::string> told;
};

ContactList Reloaded(const std::string& path)
{
    ContactBook again(path);
    EXPECT_TRUE(again.Load());
    return again.contacts();
}

}  // namespace

// The file is read last line first, so the latest contact is on top, as it
// was when added.
TEST(ContactBook, LoadsTheFileLatestContactOnTop)
{
    TempFolder folder;
    WriteText(folder / "contacts.txt", "Ann,ann@example.com\r\nBob,bob@example.org\r\n");
    ContactBook book(folder / "contacts.txt");
    ASSERT_TRUE(book.Load());
    EXPECT_EQ(book.contacts(), (ContactList{kBob, kAnn}));

    ContactBook missing(folder / "none.txt");
    EXPECT_FALSE(missing.Load());
    EXPECT_TRUE(missing.contacts().empty());
}

// After any mix of adds and removals, the file reads back as the list.
TEST(ContactBook, AddsAndRemovalsKeepTheFileInStep)
{
    struct Step {
        bool add;
        Contact contact;  // added
        size_t row;       // removed
    };
    struct Case {
        const char* description;
        std::vector<Step> steps;
        ContactList expected;
    } const cases[] = {
        {"adds go on top", {{true, kAnn, 0}, {true, kBob, 0}, {true, kCarl, 0}}, {kCarl, kBob, kAnn}},
        {"the top row removed", {{true, kAnn, 0}, {true, kBob, 0}, {false, {}, 0}}, {kAnn}},
        {"the bottom row removed, then an add",
         {{true, kAnn, 0}, {true, kBob, 0}, {false, {}, 1}, {true, kCarl, 0}},
         {kCarl, kBob}},
        {"all removed", {{true, kAnn, 0}, {false, {}, 0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        TempFolder folder;
        ContactBook book(folder / "contacts.txt");
        for (const Step& step : c.steps)
            EXPECT_TRUE(step.add ? book.AddAtTop(step.contact) : book.Remove(step.row));
        EXPECT_EQ(book.contacts(), c.expected);
        EXPECT_EQ(Reloaded(folder / "contacts.txt"), c.expected);
    }
}

// A file that cannot be written is said so, and the list keeps what the
// person did; the file keeps what it had.
TEST(ContactBook, AFailedWriteIsToldAndTheListKeepsTheChange)
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "data");
    WriteText(folder / "data/contacts.txt", "Ann,ann@example.com\r\n");
    ContactBook book(folder / "data/contacts.txt");
    ASSERT_TRUE(book.Load());
    // Its folder gone, the file can be neither appended to nor replaced.
    std::filesystem::rename(folder / "data", folder / "moved");

    EXPECT_FALSE(book.AddAtTop(kBob));
    EXPECT_EQ(book.contacts(), (ContactList{kBob, kAnn}));
    EXPECT_FALSE(book.Remove(1));
    EXPECT_EQ(book.contacts(), (ContactList{kBob}));
    EXPECT_EQ(ReadText(folder / "moved/contacts.txt"), "Ann,ann@example.com\r\n");
}

// A display hears each change before and after it, with the row; a row
// outside the list is no change.
TEST(ContactBook, ADisplayIsToldOfEachChange)
{
    TempFolder folder;
    ContactBook book(folder / "contacts.txt");
    RecordingObserver display;
    book.SetObserver(&display);
    book.AddAtTop(kAnn);
    book.AddAtTop(kBob);
    book.Remove(1);
    EXPECT_TRUE(book.Remove(5));
    book.Load();
    EXPECT_EQ(display.told, (std::vector<std::string>{"insert top", "inserted", "insert top", "inserted", "remove 1",
                                                      "removed", "reset", "was reset"}));
    EXPECT_EQ(book.contacts(), (ContactList{kBob}));

    book.SetObserver(nullptr);
    book.AddAtTop(kCarl);
    EXPECT_EQ(display.told.size(), 8u);
}
