// The password database: the four results, cuts at 63 characters, expiry,
// last access, legacy clear values, hand-edited files, and the dialog's save.
#include "site/password_db.h"

#include "site/password_hash.h"
#include "support/ini_file.h"
#include "tests/temp_profile.h"

#include <gtest/gtest.h>

namespace {

// 5 March 2003 14:07:09 on the local clock.
constexpr FileTime kMarch5_2003 = 126'913'468'290'000'000;
constexpr FileTime kSecond = kFileTimeTicksPerSecond;

class PasswordDbTest : public ::testing::Test {
protected:
    // Each call opens a new database on the same file whose clock reads the fixture's now at every
    // call, so moving now moves the database's time.
    PasswordDatabase Database()
    {
        return PasswordDatabase(path, [this] { return now; });
    }

    void WriteFile(std::string_view text) { profile.Write(path, text); }
    // Reads the file anew on every call, giving "(none)" for a missing section or key.
    std::string Value(std::string_view section, std::string_view key) const
    {
        return std::string(IniDocument::Parse(profile.Read(path)).Get(section, key).value_or("(none)"));
    }
    // The times value is start, last access and expiry as decimal FileTimes joined by commas.
    std::string Times(FileTime start, FileTime lastAccess, FileTime expire) const
    {
        return std::to_string(start) + "," + std::to_string(lastAccess) + "," + std::to_string(expire);
    }

    TempProfile profile;
    std::string path = profile.DataFile("Passwords.txt");
    FileTime now = kMarch5_2003;
};

TEST_F(PasswordDbTest, MissingFileKnowsNobody)
{
    EXPECT_EQ(Database().Check("guest", "secret"), CredentialCheck::NoEntry);
    EXPECT_TRUE(Database().Rows().empty());
}

TEST_F(PasswordDbTest, FourResultsAndNamesIgnoringCase)
{
    // One clear-text entry expiring 100 seconds from now.
    WriteFile("[guest]\r\npw=secret\r\ntimes=" + Times(now, now, now + 100 * kSecond) + "\r\n");
    PasswordDatabase database = Database();
    struct Case {
        std::string_view name, password;
        CredentialCheck result;
    } cases[] = {
        {"guest", "secret", CredentialCheck::Accepted},
        {"GUEST", "secret", CredentialCheck::Accepted},
        {"guest", "Secret", CredentialCheck::WrongPassword},  // passwords match exactly
        {"guest", "", CredentialCheck::NoEntry},              // not WrongPassword
        {"nobody", "secret", CredentialCheck::NoEntry},
        {"guest", "secret", CredentialCheck::Accepted},
    };
    // The last row repeats the first, so the failed checks before it leave the entry usable.
    for (const Case& c : cases)
        EXPECT_EQ(database.Check(c.name, c.password), c.result) << c.name << ":" << c.password;
}

TEST_F(PasswordDbTest, ExpiryAtTheExactMomentAndASecondAfterWithLastAccessEachTime)
{
    const FileTime expire = kMarch5_2003 + 3600 * kSecond;
    WriteFile("[guest]\r\npw=secret\r\ntimes=" + Times(kMarch5_2003, kMarch5_2003, expire) + "\r\n");
    PasswordDatabase database = Database();
    // At exactly the expiry the login still passes, and the last access moves to that moment.
    now = expire;
    EXPECT_EQ(database.Check("guest", "secret"), CredentialCheck::Accepted);
    EXPECT_EQ(Value("guest", "times"), Times(kMarch5_2003, expire, expire));
    // One second later it is Expired, yet the last access is still stamped.
    now = expire + kSecond;
    EXPECT_EQ(database.Check("guest", "secret"), CredentialCheck::Expired);
    EXPECT_EQ(Value("guest", "times"), Times(kMarch5_2003, expire + kSecond, expire));
    now = expire + 2 * kSecond;
    EXPECT_EQ(database.Check("guest", "wrong"), CredentialCheck::WrongPassword);
    EXPECT_EQ(Value("guest", "times"), Times(kMarch5_2003, expire + kSecond, expire));  // untouched
}

TEST_F(PasswordDbTest, LegacyClearValueIsAcceptedThenReplacedByItsHash)
{
    // A leading comment line and an extra key stand beside the clear password; both must survive
    // the rewrite.
    WriteFile("; kept\r\n[guest]\r\npw=secret\r\nnote=kept\r\ntimes=" + Times(now, now, now + kSecond) + "\r\n");
    PasswordDatabase database = Database();
    EXPECT_EQ(database.Check("guest", "secret"), CredentialCheck::Accepted);
    std::string stored = Value("guest", "pw");
    EXPECT_TRUE(IsPasswordHash(stored)) << stored;
    EXPECT_EQ(stored.find("secret"), std::string::npos);
    EXPECT_EQ(Value("guest", "note"), "kept");
    EXPECT_TRUE(profile.Read(path).starts_with("; kept\r\n"));
    EXPECT_EQ(Database().Check("guest", "secret"), CredentialCheck::Accepted);  // a fresh, empty cache
    EXPECT_EQ(Database().Check("guest", "secret!"), CredentialCheck::WrongPassword);
}

TEST_F(PasswordDbTest, NamesAndPasswordsAreCutAt63Characters)
{
    // 70 characters each: 63 letters and seven more.
    const std::string longName = std::string(63, 'n') + "1234567";
    const std::string longPassword = std::string(63, 'p') + "1234567";
    PasswordDatabase database = Database();
    ASSERT_TRUE(database.Save({database.NewRow(longName, longPassword)}, {}));
    // Expiry is set one year after now; from March 2003 that spans 29 February 2004, hence 366
    // days.
    EXPECT_EQ(Value(std::string(63, 'n'), "times"), Times(now, now, now + 366 * 86400 * kSecond));  // 2004 leaps

    EXPECT_EQ(database.Check(longName, std::string(63, 'p')), CredentialCheck::Accepted);
    // A check cuts the name too, so any name sharing the first 63 characters finds the entry.
    EXPECT_EQ(database.Check(std::string(63, 'n') + "other", std::string(63, 'p')), CredentialCheck::Accepted);
    // The typed password is not cut on a check: the full 70 characters differ from the stored 63.
    EXPECT_EQ(database.Check(longName, longPassword), CredentialCheck::WrongPassword);
}

TEST_F(PasswordDbTest, HandEditedEntriesWithoutPwOrTimesAreInvisibleAndKept)
{
    // nopw, emptypw and notimes must stay invisible; short has a single number in times, and
    // garbage has a times value that is no number.
    WriteFile(
        "[nopw]\r\ntimes=1,2,3\r\n"
        "[emptypw]\r\npw=\r\ntimes=1,2,3\r\n"
        "[notimes]\r\npw=secret\r\n"
        "[short]\r\npw=secret\r\ntimes=" +
        std::to_string(now - kSecond) + "\r\n" + "[garbage]\r\npw=secret\r\ntimes=soon\r\n");
    PasswordDatabase database = Database();
    for (const char* name : {"nopw", "emptypw", "notimes"})
        EXPECT_EQ(database.Check(name, "secret"), CredentialCheck::NoEntry) << name;
    // One number is the start; last access and expiry are now when read.
    std::vector<PasswordRow> rows = database.Rows();
    // Only short and garbage are listed, short first.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "short");
    EXPECT_EQ(rows[0].start, now - kSecond);
    EXPECT_EQ(rows[0].expire, now);
    EXPECT_EQ(database.Check("short", "secret"), CredentialCheck::Accepted);  // expiring now is not expired
    // Unreadable times do not block the login, and the check writes now for all three.
    EXPECT_EQ(database.Check("garbage", "secret"), CredentialCheck::Accepted);
    EXPECT_EQ(Value("garbage", "times"), Times(now, now, now));

    // Saving the listed rows leaves the invisible entries as the file had them.
    ASSERT_TRUE(database.Save(database.Rows(), {}));
    EXPECT_EQ(Value("notimes", "pw"), "secret");
    EXPECT_EQ(Value("nopw", "times"), "1,2,3");
}

TEST_F(PasswordDbTest, AChangeOnDiskDropsWhatWasVerified)
{
    WriteFile("[guest]\r\npw=secret\r\ntimes=" + Times(now, now, now + kSecond) + "\r\n");
    PasswordDatabase database = Database();
    EXPECT_EQ(database.Check("guest", "secret"), CredentialCheck::Accepted);
    EXPECT_EQ(database.Check("guest", "secret"), CredentialCheck::Accepted);
    // The file is rewritten behind the database's back; the next check reads the new password
    // instead of a remembered result.
    WriteFile("[guest]\r\npw=changed\r\ntimes=" + Times(now, now, now + kSecond) + "\r\n");
    EXPECT_EQ(database.Check("guest", "secret"), CredentialCheck::WrongPassword);
    EXPECT_EQ(database.Check("guest", "changed"), CredentialCheck::Accepted);
}

// BeginCheck either gives a verdict at once or returns the stored form to hash against;
// FinishCheck takes whether it matched and gives the verdict, which is then remembered for a
// minute.
TEST_F(PasswordDbTest, CheckInHalvesHashesOnlyWhatItHasNotDecidedBefore)
{
    WriteFile("[guest]\r\npw=" + HashPassword("secret") + "\r\ntimes=" + Times(now, now, now + 100 * kSecond) + "\r\n");
    PasswordDatabase database = Database();
    // An empty password is decided at once, with no hash to compare.
    EXPECT_EQ(database.BeginCheck("guest", "").verdict, CredentialCheck::NoEntry);

    // An unknown name is hashed as a known one is, against a stand-in, so
    // that timing tells no names; repeated within a minute, it is known.
    PasswordDatabase::CheckStart unknown = database.BeginCheck("nobody", "x");
    ASSERT_FALSE(unknown.verdict);
    EXPECT_EQ(unknown.storedForm, UnknownNameHash());
    // The match result is passed in by the caller; here false, as nothing matches the unknown-name
    // hash.
    EXPECT_EQ(database.FinishCheck("nobody", "x", unknown.storedForm, false), CredentialCheck::NoEntry);
    EXPECT_EQ(database.BeginCheck("nobody", "x").verdict, CredentialCheck::NoEntry);

    // A wrong password needs the hash once; repeated within a minute, it is
    // known at once; a minute later it is hashed again.
    PasswordDatabase::CheckStart wrong = database.BeginCheck("guest", "guess");
    ASSERT_FALSE(wrong.verdict);
    EXPECT_EQ(database.FinishCheck("guest", "guess", wrong.storedForm, false), CredentialCheck::WrongPassword);
    EXPECT_EQ(database.BeginCheck("GUEST", "guess").verdict, CredentialCheck::WrongPassword);
    EXPECT_FALSE(database.BeginCheck("guest", "guess2").verdict);  // another password is not known
    // 61 seconds is past the minute, so the wrong password is no longer remembered.
    now += 61 * kSecond;
    EXPECT_FALSE(database.BeginCheck("guest", "guess").verdict);

    PasswordDatabase::CheckStart right = database.BeginCheck("guest", "secret");
    ASSERT_FALSE(right.verdict);
    // true stands for a matching hash, and the Accepted verdict is then remembered too.
    EXPECT_EQ(database.FinishCheck("guest", "secret", right.storedForm, true), CredentialCheck::Accepted);
    EXPECT_EQ(database.BeginCheck("guest", "secret").verdict, CredentialCheck::Accepted);

    // The entry changed while the hash was made: no verdict on the old form.
    PasswordDatabase::CheckStart stale = database.BeginCheck("guest", "other");
    WriteFile("[guest]\r\npw=" + HashPassword("other") + "\r\ntimes=" + Times(now, now, now + 100 * kSecond) + "\r\n");
    EXPECT_EQ(database.FinishCheck("guest", "other", stale.storedForm, false), CredentialCheck::NoEntry);
    // A plain Check against the new file then succeeds with the new password.
    EXPECT_EQ(database.Check("guest", "other"), CredentialCheck::Accepted);
}

TEST_F(PasswordDbTest, SaveKeepsTimesOfKnownAccountsAndRemovesDeletedOnes)
{
    // x has no pw, so only old and gone become rows, yet x must survive the save.
    WriteFile("[old]\r\npw=one\r\ntimes=1,2,3\r\n[gone]\r\npw=two\r\ntimes=1,2,3\r\n[x]\r\nother=kept\r\n");
    PasswordDatabase database = Database();
    std::vector<PasswordRow> rows = database.Rows();
    ASSERT_EQ(rows.size(), 2u);
    rows.pop_back();      // "gone" deleted in the dialog
    rows[0].expire = 30;  // its expiry moved
    rows.push_back(database.NewRow("new", "pass"));
    rows.back().expire = 40;
    PasswordRow again = database.NewRow("gone", "fresh");  // deleted, then made again
    rows.push_back(again);
    rows.push_back(database.NewRow("dup", "first"));
    PasswordRow later = database.NewRow("DUP", "later");  // a second row of one name: the later one stays
    rows.push_back(later);
    now += kSecond;
    // The deleted list holds gone, which is also among the rows again, and a name the file never
    // had; a listed row outweighs its deletion.
    ASSERT_TRUE(database.Save(rows, {"gone", "old-and-unlisted"}));

    // old keeps start and last access as read and takes the row's new expiry of 30.
    EXPECT_EQ(Value("old", "times"), "1,2,30");
    EXPECT_EQ(Value("old", "pw"), "one");                   // nothing typed: the stored form as read
    EXPECT_EQ(Value("new", "times"), Times(now, now, 40));  // made at the save, its expiry from the row
    EXPECT_EQ(Value("gone", "times"), Times(again.start, again.lastAccess, again.expire));
    EXPECT_EQ(Value("dup", "times"), Times(later.start, later.lastAccess, later.expire));
    EXPECT_EQ(Value("x", "other"), "kept");
    // An expiry of 40 lies long before now, so the new account is already expired.
    EXPECT_EQ(database.Check("new", "pass"), CredentialCheck::Expired);
    EXPECT_EQ(database.Check("dup", "later"), CredentialCheck::Accepted);
    // Only the later DUP row is kept, since names match ignoring case.
    EXPECT_EQ(database.Check("dup", "first"), CredentialCheck::WrongPassword);
    EXPECT_EQ(database.Check("gone", "fresh"), CredentialCheck::Accepted);
}

TEST_F(PasswordDbTest, SaveKeepsALastAccessRecordedWhileTheDialogWasOpen)
{
    // Both expire far in the future; used was last accessed at 2 and idle at 5.
    WriteFile(
        "[used]\r\npw=one\r\ntimes=1,2,900000000000000000\r\n[idle]\r\npw=two\r\ntimes=1,5,900000000000000000\r\n");
    PasswordDatabase database = Database();
    std::vector<PasswordRow> rows = database.Rows();  // the dialog opens
    ASSERT_EQ(rows.size(), 2u);
    now += 10 * kSecond;
    ASSERT_EQ(database.Check("used", "one"), CredentialCheck::Accepted);  // a request meanwhile
    const FileTime accessed = now;
    rows[1].lastAccess = 7;  // a row can only hold what was read; a later one wins too
    now += kSecond;
    ASSERT_TRUE(database.Save(rows, {}));
    // The save keeps the later of the row's and the file's last access: used takes the check's
    // time over the row's 2, and idle takes the row's 7 over the file's 5.
    EXPECT_EQ(Value("used", "times"), Times(1, accessed, 900000000000000000));
    EXPECT_EQ(Value("idle", "times"), Times(1, 7, 900000000000000000));
}

TEST_F(PasswordDbTest, EditWorksOnTheFileAsItIsThenAndWritesNothingWhenDeclined)
{
    WriteFile("[ann]\r\npw=one\r\ntimes=1,2,3\r\n");
    PasswordDatabase database = Database();
    ASSERT_EQ(database.Rows().size(), 1u);
    // A second database on the same file saves bob while the first still holds the rows it read.
    PasswordDatabase other = Database();  // another program
    ASSERT_TRUE(other.Save({other.NewRow("bob", "two")}, {}));

    const std::string before = profile.Read(path);
    // A callback returning false writes nothing, leaving the file byte for byte as before.
    EXPECT_FALSE(database.Edit([](std::vector<PasswordRow>& rows, std::vector<std::string>& deleted) {
        rows.clear();
        deleted.push_back("ann");
        return false;
    }));
    EXPECT_EQ(profile.Read(path), before);

    // carl carries a finished hash and no typed password, so the save stores that form as given.
    PasswordRow carl = database.NewRow("carl", {});
    carl.storedForm = HashPassword("three");
    carl.typedPassword.reset();
    ASSERT_TRUE(database.Edit([&](std::vector<PasswordRow>& rows, std::vector<std::string>& deleted) {
        EXPECT_EQ(rows.size(), 2u) << "bob, saved by the other program, is seen";
        std::erase_if(rows, [](const PasswordRow& row) { return row.name == "ann"; });
        deleted.push_back("ann");
        rows.push_back(carl);
        return true;
    }));
    EXPECT_EQ(Value("ann", "pw"), "(none)");
    EXPECT_EQ(database.Check("bob", "two"), CredentialCheck::Accepted);
    EXPECT_EQ(database.Check("carl", "three"), CredentialCheck::Accepted);
}

TEST(PasswordHash, UnknownNameStandInIsAsCostlyAsANewHashAndMatchesNothing)
{
    const std::string made = HashPassword("x");
    const std::string_view standIn = UnknownNameHash();
    ASSERT_TRUE(IsPasswordHash(standIn));
    // "$pbkdf2-sha256$<iterations>$": the same scheme and count.
    const size_t countEnd = made.find('$', 15);
    EXPECT_EQ(standIn.substr(0, countEnd + 1), made.substr(0, countEnd + 1));
    // Not even the empty password matches.
    for (const char* password : {"", "x", "password"})
        EXPECT_FALSE(PasswordMatches(password, standIn)) << password;
}

TEST(PasswordHash, FormIsSelfDescribingAndNeverAClearPassword)
{
    std::string stored = HashPassword("secret");
    EXPECT_TRUE(stored.starts_with("$pbkdf2-sha256$100000$")) << stored;
    EXPECT_GT(stored.size(), kMaxPasswordChars);
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_NE(HashPassword("secret"), stored);  // a salt of its own each time
    EXPECT_TRUE(PasswordMatches("secret", stored));
    EXPECT_FALSE(PasswordMatches("secreT", stored));
    // The hash text typed as a password does not match itself.
    EXPECT_FALSE(PasswordMatches(stored, stored));

    // Broken forms are clear values: they match only themselves.
    std::string prefix = "$pbkdf2-sha256$";
    // The first is 15 plus 48 characters, 63 in all; the others are cut short, end with an extra
    // '$', count 0 or too many rounds, or carry a salt of '!' characters.
    for (std::string broken : {prefix + std::string(48, 'a'),  // 63 characters
                               stored.substr(0, stored.size() - 2), stored + "$",
                               "$pbkdf2-sha256$0" + stored.substr(stored.find('$', prefix.size())),
                               "$pbkdf2-sha256$99999999999" + stored.substr(stored.find('$', prefix.size())),
                               "$pbkdf2-sha256$100000$!!!!$" + stored.substr(stored.rfind('$') + 1)}) {
        EXPECT_FALSE(IsPasswordHash(broken)) << broken;
        EXPECT_TRUE(PasswordMatches(broken, broken)) << broken;
    }
}

TEST(PasswordHash, FormsMadeElsewhereAreRead)
{
    // PBKDF2-HMAC-SHA256, 1000 rounds, as Python's hashlib.pbkdf2_hmac gives it.
    const std::string stored = "$pbkdf2-sha256$1000$a3gtc2FsdC0xMjM0$In4CeTUL1kF1VBVxEG9hNTLFqS8aVWDPp4xvyz2Mkv8=";
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(PasswordMatches("open sesame", stored));
    // A trailing space is enough to fail.
    EXPECT_FALSE(PasswordMatches("open sesame ", stored));
}

}  // namespace
