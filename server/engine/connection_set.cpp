/*
 * Keeps the live connections in a doubly linked list, oldest at the head, together with a count
 * for each client's network key. Add and Remove keep the links, the total and the per-key counts
 * in step. A one-second periodic timer sweeps every connection's deadlines. When room is needed,
 * idle connections are closed before those still reading their head, each scanned from the head so
 * older ones go first. Destruction cancels the timer, then deletes whatever connections remain.
 */
#include "server/engine/connection_set.h"

#include "server/engine/connection.h"
#include "server/engine/limits.h"
#include "settings/setting_defaults.h"
#include "support/ip_prefix.h"

namespace {

// An IPv6 client holds its whole /64: counted by its address alone, it
// could take a connection from every one of them.
IpAddress ClientKey(const IpAddress& address)
{
    return ClientNetwork(address).network();
}

}  // namespace

ConnectionSet::ConnectionSet(EventLoop& loop)
    : loop_(loop),
      sweepTimer_(loop.AddTimer(
          1000, [this] { Sweep(); }, EventLoop::Repeat::Periodic)),
      programs_(loop, kDefaultMaxPrograms),
      reaper_(loop, limits::kProgramStopGraceMs)
{
}

ConnectionSet::~ConnectionSet()
{
    // The timer's callback holds this set, so it is cancelled before the set goes.
    loop_.CancelTimer(sweepTimer_);
    CloseAll();
}

void ConnectionSet::Add(Connection* connection)
{
    connection->prev_ = tail_;
    connection->next_ = nullptr;
    (tail_ ? tail_->next_ : head_) = connection;
    tail_ = connection;
    ++count_;
    ++perAddress_[ClientKey(connection->peerAddress().address)];
}

void ConnectionSet::Remove(Connection* connection)
{
    (connection->prev_ ? connection->prev_->next_ : head_) = connection->next_;
    (connection->next_ ? connection->next_->prev_ : tail_) = connection->prev_;
    connection->prev_ = connection->next_ = nullptr;
    --count_;
    // A key whose count falls to zero is erased, so the map holds only networks with live
    // connections.
    auto held = perAddress_.find(ClientKey(connection->peerAddress().address));
    if (held != perAddress_.end() && --held->second == 0)
        perAddress_.erase(held);
}

bool ConnectionSet::MakeRoomFor(const Endpoint& peer)
{
    const IpAddress address = ClientKey(peer.address);
    auto held = perAddress_.find(address);
    // With a limit of 4, a key holding 3 is admitted at once; at 4, one of its connections must be
    // closed first.
    if (maxPerAddress_ == 0 || held == perAddress_.end() || held->second < maxPerAddress_)
        return true;
    // The first pass looks only for idle connections and the second only for those reading their
    // head; the first match closes and returns.
    for (bool (Connection::*mayGo)() const : {&Connection::Idle, &Connection::ReadingHead}) {
        for (Connection* connection = head_; connection; connection = connection->next_) {
            if (ClientKey(connection->peerAddress().address) == address && (connection->*mayGo)()) {
                connection->CloseConnection();
                return true;
            }
        }
    }
    return false;
}

size_t ConnectionSet::CloseToMakeRoom(size_t count)
{
    size_t closed = 0;
    for (bool (Connection::*mayGo)() const : {&Connection::Idle, &Connection::ReadingHead}) {
        // The count check also ends the second pass: with count 3 and two idle closed, only one
        // head reader is closed.
        for (Connection* connection = head_; connection && closed < count;) {
            // The next link is taken before closing, so the walk does not rely on the closed
            // connection's links.
            Connection* next = connection->next_;
            if ((connection->*mayGo)()) {
                connection->CloseConnection();
                ++closed;
            }
            connection = next;
        }
    }
    return closed;
}

void ConnectionSet::StopKeepingAlive()
{
    keepingAlive_ = false;
    for (Connection* connection = head_; connection;) {
        Connection* next = connection->next_;
        if (connection->Idle())
            connection->CloseConnection();
        connection = next;
    }
}

void ConnectionSet::CloseAll()
{
    while (head_) {
        Connection* connection = head_;
        // Unlinked and uncounted before deletion, so head_ advances and the loop ends.
        Remove(connection);
        delete connection;
    }
}

void ConnectionSet::Sweep()
{
    int64_t now = EventLoop::NowMs();
    for (Connection* connection = head_; connection;) {
        Connection* next = connection->next_;
        connection->CheckDeadlines(now);
        connection = next;
    }
}
