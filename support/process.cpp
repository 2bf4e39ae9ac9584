/*
 * Starts programs with posix_spawn, each child with redirected standard streams, default signal
 * handling and its own process group, and tracks it through a ChildProcess holding both its pid
 * and a pidfd. SpawnOptions owns the spawn objects, ConfigureSpawn fills them, and SpawnProcess
 * opens the pidfd only after the child is running. ChildReaper takes children nobody waits for: it
 * sends SIGTERM, watches the pidfd on the event loop, arms a SIGKILL timer, and on exit reaps the
 * child and hands its Orphan to deferred deletion.
 */
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/wait.h>
// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

#include <cerrno>
#include <utility>

namespace {

// posix_spawn's two option objects, destroyed on every path.
struct SpawnOptions {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    // Nonzero means an init call failed and the destructor must destroy neither object; it holds
    // that call's error number.
    int error = 0;

    SpawnOptions()
    {
        error = ::posix_spawn_file_actions_init(&actions);
        // When the attributes cannot be made, the file actions already made are destroyed here,
        // because error is now set and the destructor will skip both.
        if (error == 0 && (error = ::posix_spawnattr_init(&attributes)) != 0)
            ::posix_spawn_file_actions_destroy(&actions);
    }
    ~SpawnOptions()
    {
        if (error == 0) {
            ::posix_spawnattr_destroy(&attributes);
            ::posix_spawn_file_actions_destroy(&actions);
        }
    }
    SpawnOptions(const SpawnOptions&) = delete;
    SpawnOptions& operator=(const SpawnOptions&) = delete;
};

// A source among 0 to 2 would be overwritten in the child by an earlier
// copy onto it: such a descriptor is copied above them first.
int AboveStandardStreams(int fd, UniqueFd& copy)
{
    if (fd < 0 || fd > 2)
        return fd;
    // For example, with input 1 and output 0, dup2(1, 0) in the child would overwrite 0 before
    // dup2(0, 1) reads it; the copy lands at 3 or above. A failed fcntl leaves -1, which the
    // caller rejects.
    copy.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    return copy.get();
}

int ConfigureSpawn(SpawnOptions& options, const SpawnPlan& plan, int input, int output)
{
    posix_spawn_file_actions_t* actions = &options.actions;
    posix_spawnattr_t* attributes = &options.attributes;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    int error = 0;
    // Keeps the first nonzero return, so later calls still run but the earliest failure is the one
    // reported.
    auto check = [&error](int rc) {
        if (error == 0)
            error = rc;
    };
    check(::posix_spawn_file_actions_adddup2(actions, input, 0));
    check(::posix_spawn_file_actions_adddup2(actions, output, 1));
    check(::posix_spawn_file_actions_adddup2(actions, output, 2));
    // Runs after the dup2 actions, so the copies at 3 and above are already used and are closed
    // with every other inherited descriptor.
    check(::posix_spawn_file_actions_addclosefrom_np(actions, 3));
    if (!plan.workingFolder.empty())
        check(::posix_spawn_file_actions_addchdir_np(actions, plan.workingFolder.c_str()));
    check(::posix_spawnattr_setsigmask(attributes, &none));
    check(::posix_spawnattr_setsigdefault(attributes, &all));
    // Group 0 makes the child lead a new group whose id is its own pid, which ChildProcess::Signal
    // relies on when it signals -pid.
    check(::posix_spawnattr_setpgroup(attributes, 0));
    // Without these flags posix_spawn ignores the mask, defaults and group set above.
    check(
        ::posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP));
    return error;
}

std::vector<char*> PointersTo(const std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    // One more slot for the nullptr that ends argv and envp.
    pointers.reserve(texts.size() + 1);
    // The pointers point into texts, so they are valid only while texts lives unchanged.
    for (const std::string& text : texts)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

// ---- one child -------------------------------------------------------------

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), pidfd_(std::move(other.pidfd_))
{
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        // The child held until now moves into previous, whose destructor kills and reaps it when
        // this block ends.
        ChildProcess previous(std::move(*this));
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::move(other.pidfd_);
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0) {
        Signal(SIGKILL);
        WaitForExit();
    }
}

void ChildProcess::Signal(int signal)
{
    // A moved-from or reaped child has pid -1, so nothing is signalled.
    if (pid_ <= 0)
        return;
    // Until the leader is reaped its group id cannot be reused, so this
    // reaches only what the program started.
    ::kill(-pid_, signal);
    // The pidfd reaches the child itself even if it has moved to another process group.
    if (pidfd_)
        ::pidfd_send_signal(pidfd_.get(), signal, nullptr, 0);
}

bool ChildProcess::TryReap()
{
    if (pid_ <= 0)
        return true;
    int status = 0;
    // WNOHANG gives 0 while the child still runs, and EINTR also counts as not yet; any other
    // result, ECHILD included, ends tracking of the pid.
    pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got == 0 || (got < 0 && errno == EINTR))
        return false;
    pid_ = -1;
    pidfd_.reset();
    return true;
}

int ChildProcess::WaitForExit()
{
    int status = 0;
    if (pid_ <= 0)
        return status;
    // Retries only on EINTR; after any other error the pid is dropped as well and the returned
    // status stays 0.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    pidfd_.reset();
    return status;
}

int SpawnProcess(const SpawnPlan& plan, ChildProcess& child)
{
    if (plan.arguments.empty())
        return EINVAL;
    UniqueFd inputCopy;
    UniqueFd outputCopy;
    int input = AboveStandardStreams(plan.standardInput, inputCopy);
    int output = AboveStandardStreams(plan.standardOutput, outputCopy);
    if (input < 0 || output < 0)
        return EBADF;

    SpawnOptions options;
    if (options.error != 0)
        return options.error;
    if (int error = ConfigureSpawn(options, plan, input, output))
        return error;

    std::vector<char*> argv = PointersTo(plan.arguments);
    std::vector<char*> envp = PointersTo(plan.environment);
    pid_t pid = -1;
    // posix_spawn, unlike posix_spawnp, does not search PATH, so arguments[0] must be a path; it
    // returns the error number rather than setting errno.
    if (int error = ::posix_spawn(&pid, argv[0], &options.actions, &options.attributes, argv.data(), envp.data()))
        return error;

    UniqueFd pidfd(::pidfd_open(pid, 0));
    if (!pidfd) {
        int error = errno;
        // Without a pidfd the child cannot be watched, so this temporary's destructor kills its
        // group and reaps it before the error is returned.
        ChildProcess unwatched(pid, UniqueFd());  // killed and reaped here
        return error;
    }
    // Move assignment kills and reaps whatever child the caller's object held before.
    child = ChildProcess(pid, std::move(pidfd));
    return 0;
}

// ---- children nobody waits for ---------------------------------------------

class ChildReaper::Orphan : public EventLoop::Handler {
public:
    Orphan(ChildReaper& reaper, ChildProcess process) : child(std::move(process)), reaper_(reaper) {}
    // Release hands this object to DeleteLater, so it stays valid until the loop deletes it after
    // this call.
    void OnEvents(uint32_t) override { reaper_.Release(this); }

    ChildProcess child;
    EventLoop::TimerId killTimer = 0;

private:
    ChildReaper& reaper_;
};

ChildReaper::ChildReaper(EventLoop& loop, int64_t graceMs) : loop_(loop), graceMs_(graceMs) {}

ChildReaper::~ChildReaper()
{
    for (auto& [orphan, owned] : orphans_) {
        // Unwatching and cancelling first leaves the loop holding no pointer to an Orphan about to
        // be destroyed.
        loop_.Unwatch(orphan->child.pidfd());
        loop_.CancelTimer(orphan->killTimer);
    }
    orphans_.clear();  // each child is killed and reaped by its destructor
}

void ChildReaper::Adopt(ChildProcess child)
{
    if (!child)
        return;
    child.Signal(SIGTERM);
    auto orphan = std::make_unique<Orphan>(*this, std::move(child));
    Orphan* raw = orphan.get();
    // When watching fails, orphan goes out of scope here and its ChildProcess destructor sends
    // SIGKILL and blocks until the child is reaped.
    if (!loop_.Watch(raw->child.pidfd(), raw, EPOLLIN))
        return;  // the orphan's destructor kills and reaps it now
    // The raw pointer stays valid for the timer's life because Release and the destructor cancel
    // the timer before the Orphan goes; once fired, killTimer is cleared.
    raw->killTimer = loop_.AddTimer(graceMs_, [raw] {
        raw->killTimer = 0;
        raw->child.Signal(SIGKILL);
    });
    orphans_.emplace(raw, std::move(orphan));
}

// The pidfd is readable: the child has exited.
void ChildReaper::Release(Orphan* orphan)
{
    loop_.Unwatch(orphan->child.pidfd());
    loop_.CancelTimer(orphan->killTimer);
    // The pidfd is readable only after the child has exited, so the non-blocking wait collects it
    // here.
    orphan->child.TryReap();
    auto found = orphans_.find(orphan);
    // Deletion is deferred because this runs inside the Orphan's own OnEvents.
    loop_.DeleteLater(found->second.release());
    orphans_.erase(found);
}
