// The address watch: which of the machine's addresses friends should use,
// and when it has changed. The window runs the two timers and the dialogs;
// this class makes every decision, so it can be tested with a fake address
// source and a fake window.
//
//   timer 1, the check: every 5 s while watching;
//   timer 2, the first choice: once, 500 ms after start, when the stored
//   address is not one of the machine's.
#pragma once

#include <optional>
#include <string>
#include <vector>

using AddressList = std::vector<std::string>;

class AddressSource {
public:
    virtual ~AddressSource() = default;
    // The machine's addresses in a stable order; nothing when unreadable.
    virtual std::optional<AddressList> Read() = 0;
};

enum class WatchTimer { Check = 1, FirstChoice = 2 };

inline constexpr int kCheckPeriodMs = 5000;
inline constexpr int kFirstChoiceDelayMs = 500;

// What the watch asks of the window.
class WatchHost {
public:
    virtual ~WatchHost() = default;
    virtual void StartTimer(WatchTimer timer, int periodMs) = 0;
    virtual void StopTimer(WatchTimer timer) = 0;
    // Shows the watched address and stores it as "MonitoredAddress".
    virtual void SetWatchedAddress(const std::string& address) = 0;
    // "Select Address"; nothing on Cancel.
    virtual std::optional<std::string> ChooseAddress() = 0;
    virtual void EndProgram() = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void NotifyContacts(const std::string& oldAddress, const std::string& newAddress) = 0;
};

class AddressWatch {
public:
    enum class State { Idle, Choosing, Watching };

    AddressWatch(AddressSource& source, WatchHost& host) : source_(source), host_(host) {}

    // Takes the stored address and the machine's addresses as the baseline,
    // then starts the check, or the first choice when the stored address is
    // not the machine's. Reads nothing more and starts no timer when the
    // addresses cannot be read.
    void Start(const std::string& storedAddress);
    void OnTimer(WatchTimer timer);
    // "Browse Addresses": a new watched address by hand, never mailed.
    void SetByHand(const std::string& address);

    const std::string& watched() const { return watched_; }
    const AddressList& known() const { return known_; }
    State state() const { return state_; }

private:
    void ChooseFirst();
    void Check();
    void TakeAddress(const std::string& address);
    void StartChecking();

    AddressSource& source_;
    WatchHost& host_;
    std::string watched_;
    AddressList known_;
    State state_ = State::Idle;
};
