/*
 * Each test steps an AddressWatch by hand through two fakes: FakeAddresses hands back whatever
 * list the test last put in current, with an empty optional standing for an unreadable read, and
 * FakeWindow records what the watch asks of its window. A timer period is kept as an int per
 * timer, with 0 meaning stopped, and a timer fires only when the test calls OnTimer. Start decides
 * between asking for an address after kFirstChoiceDelayMs and starting the periodic check at
 * kCheckPeriodMs. Check then compares each new reading with the known list and may store, mail or
 * show a message.
 */
#include "lanterne/address_watch.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// Each Read returns the current list, so changing current between checks simulates the network
// changing.
class FakeAddresses : public AddressSource {
public:
    std::optional<AddressList> Read() override { return current; }
    std::optional<AddressList> current;
};

class FakeWindow : public WatchHost {
public:
    void StartTimer(WatchTimer timer, int periodMs) override
    {
        (timer == WatchTimer::Check ? checkMs : firstChoiceMs) = periodMs;
    }
    void StopTimer(WatchTimer timer) override { (timer == WatchTimer::Check ? checkMs : firstChoiceMs) = 0; }
    void SetWatchedAddress(const std::string& address) override { stored.push_back(address); }
    // Counts the calls and returns choice; left unset, it acts as a cancel, which ends the program
    // in the first test.
    std::optional<std::string> ChooseAddress() override
    {
        ++choices;
        return choice;
    }
    void EndProgram() override { ended = true; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void NotifyContacts(const std::string& oldAddress, const std::string& newAddress) override
    {
        mailings.push_back({oldAddress, newAddress});
        // Checks, at the moment of mailing, that the check timer has been stopped.
        EXPECT_EQ(checkMs, 0) << "no check may run while a change is handled";
    }

    int checkMs = 0;
    int firstChoiceMs = 0;
    std::vector<std::string> stored;
    std::optional<std::string> choice;
    int choices = 0;
    bool ended = false;
    std::vector<std::string> messages;
    std::vector<std::pair<std::string, std::string>> mailings;
};

struct Watch {
    FakeAddresses addresses;
    FakeWindow window;
    // Declared after the two fakes, so they are built before the watch and destroyed after it.
    AddressWatch watch{addresses, window};

    // Stands in for the check timer firing.
    void Check() { watch.OnTimer(WatchTimer::Check); }
};

using Mailing = std::pair<std::string, std::string>;

}  // namespace

TEST(AddressWatch, FirstRunAsksHalfASecondLaterAndCancelEndsTheProgram)
{
    Watch w;
    w.addresses.current = AddressList{"192.168.0.5"};
    w.watch.Start("0.0.0.0");
    EXPECT_EQ(w.window.firstChoiceMs, kFirstChoiceDelayMs);
    EXPECT_EQ(w.window.checkMs, 0);
    w.watch.OnTimer(WatchTimer::FirstChoice);
    EXPECT_EQ(w.window.firstChoiceMs, 0);
    EXPECT_TRUE(w.window.ended);
    EXPECT_TRUE(w.window.mailings.empty());
}

TEST(AddressWatch, FirstChoiceOkStartsTheCheckWithoutMail)
{
    Watch w;
    w.addresses.current = AddressList{"192.168.0.5", "10.0.0.2"};
    w.window.choice = "10.0.0.2";
    w.watch.Start("0.0.0.0");
    w.watch.OnTimer(WatchTimer::FirstChoice);
    EXPECT_FALSE(w.window.ended);
    EXPECT_EQ(w.window.checkMs, kCheckPeriodMs);
    EXPECT_EQ(w.window.stored, std::vector<std::string>{"10.0.0.2"});
    // The known list is the whole reading taken when the choice was made, not only the chosen
    // address.
    EXPECT_EQ(w.watch.known(), (AddressList{"192.168.0.5", "10.0.0.2"}));
    w.Check();
    EXPECT_TRUE(w.window.mailings.empty());
}

TEST(AddressWatch, StoredAddressPresentStartsTheCheckAndNothingIsMailedAtStart)
{
    Watch w;
    w.addresses.current = AddressList{"192.168.0.5"};
    w.watch.Start("192.168.0.5");
    EXPECT_EQ(w.window.checkMs, kCheckPeriodMs);
    EXPECT_EQ(w.window.firstChoiceMs, 0);
    w.Check();
    w.Check();
    EXPECT_TRUE(w.window.mailings.empty());
    EXPECT_TRUE(w.window.stored.empty());
}

TEST(AddressWatch, ChangeMailsOnceWithOldAndNew)
{
    Watch w;
    w.addresses.current = AddressList{"192.168.0.5"};
    w.watch.Start("192.168.0.5");
    w.addresses.current = AddressList{"192.168.0.9"};
    w.Check();
    EXPECT_EQ(w.window.mailings, (std::vector<Mailing>{{"192.168.0.5", "192.168.0.9"}}));
    EXPECT_EQ(w.window.stored, std::vector<std::string>{"192.168.0.9"});
    EXPECT_EQ(w.watch.watched(), "192.168.0.9");
    EXPECT_EQ(w.window.checkMs, kCheckPeriodMs);
    w.Check();
    EXPECT_EQ(w.window.mailings.size(), 1u);
}

TEST(AddressWatch, VanishedAddressWaitsForANewOneAndMailsTheOldWatchedOne)
{
    Watch w;
    w.addresses.current = AddressList{"192.168.0.5"};
    w.watch.Start("192.168.0.5");
    w.addresses.current = AddressList{};
    w.Check();
    w.Check();
    EXPECT_TRUE(w.window.mailings.empty());
    EXPECT_EQ(w.window.checkMs, kCheckPeriodMs);
    // Empty readings do not replace the known list, so the mail names the last watched address
    // once a new one appears.
    EXPECT_EQ(w.watch.known(), AddressList{"192.168.0.5"});
    w.addresses.current = AddressList{"192.168.0.7"};
    w.Check();
    EXPECT_EQ(w.window.mailings, (std::vector<Mailing>{{"192.168.0.5", "192.168.0.7"}}));
}

TEST(AddressWatch, TwoNewAddressesTakeTheFirstInOrderAndMailOnce)
{
    Watch w;
    w.addresses.current = AddressList{"192.168.0.5"};
    w.watch.Start("192.168.0.5");
    // Of several new addresses, the first in list order becomes the watched one.
    w.addresses.current = AddressList{"10.0.0.3", "10.0.0.4"};
    w.Check();
    EXPECT_EQ(w.window.mailings, (std::vector<Mailing>{{"192.168.0.5", "10.0.0.3"}}));
    EXPECT_EQ(w.watch.known(), (AddressList{"10.0.0.3", "10.0.0.4"}));
}

TEST(AddressWatch, VanishedAddressWithAnotherKnownOneLeftMailsNothing)
{
    Watch w;
    w.addresses.current = AddressList{"192.168.0.5", "10.0.0.2"};
    w.watch.Start("192.168.0.5");
    // Another known address is still up, so losing the watched one is not treated as a change.
    w.addresses.current = AddressList{"10.0.0.2"};
    w.Check();
    EXPECT_TRUE(w.window.mailings.empty());
    EXPECT_EQ(w.watch.watched(), "192.168.0.5");
    EXPECT_EQ(w.window.checkMs, kCheckPeriodMs);
}

TEST(AddressWatch, ChangeByHandIsStoredAndNeverMailed)
{
    Watch w;
    w.addresses.current = AddressList{"192.168.0.5", "10.0.0.2"};
    w.watch.Start("192.168.0.5");
    // A change made by hand is stored at once and, as the next Check shows, never mailed.
    w.watch.SetByHand("10.0.0.2");
    w.Check();
    EXPECT_EQ(w.window.stored, std::vector<std::string>{"10.0.0.2"});
    EXPECT_TRUE(w.window.mailings.empty());
    // Nothing selected in the picker: the watched address becomes empty text.
    w.watch.SetByHand("");
    EXPECT_EQ(w.window.stored.back(), "");
}

TEST(AddressWatch, UnreadableAddresses)
{
    // Unreadable from the start: Start sets no timer and shows no message, and the watch stays
    // Idle.
    Watch atStart;
    atStart.watch.Start("192.168.0.5");
    EXPECT_EQ(atStart.window.checkMs + atStart.window.firstChoiceMs, 0);
    EXPECT_TRUE(atStart.window.messages.empty());
    EXPECT_EQ(atStart.watch.state(), AddressWatch::State::Idle);

    Watch later;
    later.addresses.current = AddressList{"192.168.0.5"};
    later.watch.Start("192.168.0.5");
    // Unreadable during a check: the check timer stops and the error is shown once.
    later.addresses.current.reset();
    later.Check();
    EXPECT_EQ(later.window.checkMs, 0);
    EXPECT_EQ(later.window.messages, std::vector<std::string>{"Error reading NIC addresses"});
    EXPECT_EQ(later.watch.state(), AddressWatch::State::Idle);
}

TEST(AddressWatch, NoInterfacesUpAtStartAsksForTheAddress)
{
    Watch w;
    // An empty but readable list at start is treated like a missing stored address, so the watch
    // asks.
    w.addresses.current = AddressList{};
    w.watch.Start("192.168.0.5");
    EXPECT_EQ(w.window.firstChoiceMs, kFirstChoiceDelayMs);
}
