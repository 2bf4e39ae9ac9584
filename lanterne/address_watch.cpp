/*
 * Decides which of the machine's addresses is watched. Start records a baseline list, and each
 * check tick reads the addresses again. When the watched address has vanished, the first address
 * not in the baseline is watched instead, the fresh list becomes the baseline, and contacts are
 * told the old and new address.
 */
#include "lanterne/address_watch.h"

#include <algorithm>

namespace {

bool Holds(const AddressList& list, const std::string& address)
{
    return std::find(list.begin(), list.end(), address) != list.end();
}

// The first address of `current` that the baseline does not have.
std::optional<std::string> FirstNewAddress(const AddressList& current, const AddressList& known)
{
    for (const std::string& address : current) {
        if (!Holds(known, address))
            return address;
    }
    return std::nullopt;
}

}  // namespace

void AddressWatch::Start(const std::string& storedAddress)
{
    watched_ = storedAddress;
    std::optional<AddressList> current = source_.Read();
    if (!current)
        return;
    known_ = std::move(*current);
    // A stored address the machine still has is watched at once; otherwise the choice dialog waits
    // for the first-choice timer.
    if (Holds(known_, watched_)) {
        StartChecking();
    } else {
        state_ = State::Choosing;
        host_.StartTimer(WatchTimer::FirstChoice, kFirstChoiceDelayMs);
    }
}

void AddressWatch::OnTimer(WatchTimer timer)
{
    if (timer == WatchTimer::FirstChoice)
        ChooseFirst();
    else if (state_ == State::Watching)
        Check();
}

void AddressWatch::SetByHand(const std::string& address)
{
    TakeAddress(address);
}

void AddressWatch::ChooseFirst()
{
    host_.StopTimer(WatchTimer::FirstChoice);
    std::optional<std::string> chosen = host_.ChooseAddress();
    if (!chosen) {
        host_.EndProgram();
        return;
    }
    TakeAddress(*chosen);
    StartChecking();
}

void AddressWatch::Check()
{
    std::optional<AddressList> current = source_.Read();
    if (!current) {
        host_.StopTimer(WatchTimer::Check);
        // After a read failure the state is Idle, so OnTimer ignores any check tick that still
        // arrives.
        state_ = State::Idle;
        host_.ShowMessage("Error reading NIC addresses");
        return;
    }
    if (Holds(*current, watched_))
        return;
    host_.StopTimer(WatchTimer::Check);
    // If the watched address vanished but every current address was known, nothing is taken or
    // mailed and checking resumes: with known {A,B}, watched A and current {B}, A stays watched.
    if (std::optional<std::string> newAddress = FirstNewAddress(*current, known_)) {
        std::string oldAddress = watched_;
        TakeAddress(*newAddress);
        known_ = std::move(*current);
        host_.NotifyContacts(oldAddress, watched_);
    }
    StartChecking();
}

void AddressWatch::TakeAddress(const std::string& address)
{
    watched_ = address;
    host_.SetWatchedAddress(address);
}

void AddressWatch::StartChecking()
{
    state_ = State::Watching;
    host_.StartTimer(WatchTimer::Check, kCheckPeriodMs);
}
