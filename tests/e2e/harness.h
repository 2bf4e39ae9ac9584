// End-to-end harness: a temporary profile, the real server binary started
// headless on a free loopback port, and raw HTTP exchanges over sockets.
#pragma once

#include "tests/test_support.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// A temporary KX_HOME with a working folder "www", removed afterwards.
class Profile {
public:
    Profile();
    ~Profile();
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    const std::string& home() const { return home_; }
    const std::string& www() const { return www_; }
    std::string RegistryPath() const { return home_ + "/registry.reg"; }

    // Values of the server key, written when the server starts.
    void SetDword(const std::string& name, uint32_t value);
    void SetString(const std::string& name, const std::string& value);
    // Values of a sub-key of the server key ("StandardFolders", ...).
    void SetSubDword(const std::string& subKey, const std::string& name, uint32_t value);
    // A value line as written by hand: `"name"=` followed by `data` as it stands.
    void SetRaw(const std::string& name, const std::string& data);
    void Remove(const std::string& name);
    bool Has(const std::string& name) const;
    // The server starts as on its very first run: "FirstTimeRun" is not seeded.
    void SetFirstRun() { firstRun_ = true; }
    bool firstRun() const { return firstRun_; }
    uint16_t port() const { return port_; }
    void WriteRegistry() const;
    std::string ReadRegistry() const;

    // Writes a file below the profile (folders made as needed).
    void WriteFile(const std::string& relativePath, std::string_view content) const;

private:
    std::string home_;
    std::string www_;
    std::map<std::string, std::map<std::string, std::string>> keys_;  // sub-key -> name -> .reg text
    uint16_t port_ = 0;
    bool firstRun_ = false;
};

// The headless server on 127.0.0.1 (or the profile's "BindingIp") and a
// free port. Its stderr is kept.
class Server {
public:
    enum class Wait { UntilListening, NoWait };
    // Unless the profile sets them, "Port", "BindingIp", "FirstTimeRun" (not
    // on a first run) and "WorkingFolder" are seeded so the server listens at once.
    // `wrapper` runs the server through another command (e.g. prlimit).
    // `arguments` follow "--headless" on the command line.
    explicit Server(Profile& profile, Wait wait = Wait::UntilListening, std::vector<std::string> wrapper = {},
                    std::vector<std::string> arguments = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }
    bool running();
    // SIGTERM, then the exit status (-1 when it had to be killed).
    int Stop();
    // The exit status once the process ends by itself, -1 on timeout.
    int WaitForExit(std::chrono::milliseconds timeout);
    std::string Stderr() const;
    // User and system CPU time the process has used so far.
    std::chrono::milliseconds CpuTime() const;

private:
    Profile& profile_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
    int exitStatus_ = -1;
};

struct Response {
    std::string raw;
    std::string statusLine;  // without CR LF
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // in order
    std::string body;                                          // a chunked body decoded
    bool closedByServer = false;                               // the server closed the connection

    // The first header of that name (ignoring case), or "".
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
    std::vector<std::string> HeaderNames() const;
};

struct ExchangeOptions {
    // Parts sent one after another, each after `pause`.
    std::vector<std::string> extraParts;
    std::chrono::milliseconds pause{50};
    std::string sourceAddress;  // e.g. "127.0.0.2" or "::1"; empty for the default
    std::string serverAddress;  // e.g. "::1"; empty for 127.0.0.1
    std::chrono::milliseconds timeout{5000};
};

// Sends the request (and any extra parts) on a new connection and reads the
// answer: until it is whole, as its length or chunks tell, when the server
// keeps the connection; until the server closes when it says it will (or
// gives no length), or the timeout passes.
Response Exchange(uint16_t port, std::string_view request, const ExchangeOptions& options = {});
Response ParseResponse(std::string raw);
// Where the first answer in `raw` ends, once it is whole and its end can be
// told without the close; npos otherwise. `toHead`: it answers a HEAD.
size_t AnswerEnd(std::string_view raw, bool toHead = false);
// "GET path HTTP/1.1" with a Host header and the given extra header lines.
std::string Get(std::string_view path, std::string_view extraHeaders = {});

// What a client reads from its connection: whole answers, or everything
// until the server closes.
class ClientStream {
public:
    virtual ~ClientStream() = default;
    // Reads until the server closes or the timeout passes.
    std::string ReadAll(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    // Reads one answer: until it is whole (AnswerEnd), the server closes or
    // the timeout passes. What follows it is kept for the next read.
    std::string ReadAnswer(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000), bool toHead = false);
    // Whether the last read ended because the server closed.
    bool closedByServer() const { return closedByServer_; }

protected:
    // Reads once into `pending_`: false when the server closed (setting
    // `closedByServer_`) or the deadline passed.
    virtual bool ReadMore(std::chrono::steady_clock::time_point deadline) = 0;

    bool closedByServer_ = false;
    std::string pending_;  // read but not yet returned
};

// A raw client connection to 127.0.0.1, closed when the object goes.
class Connection : public ClientStream {
public:
    explicit Connection(uint16_t port);
    // From a chosen local address, e.g. "127.0.0.2", to a chosen loopback
    // address of the server, e.g. "::1" (empty: 127.0.0.1).
    Connection(uint16_t port, const std::string& sourceAddress, const std::string& serverAddress = {});
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connected() const { return connected_; }
    void Send(std::string_view bytes);
    void ShutDownSending();
    // Makes the close send a reset instead of an orderly end.
    void ResetOnClose();

private:
    bool ReadMore(std::chrono::steady_clock::time_point deadline) override;

    int fd_ = -1;
    bool connected_ = false;
};

// The threads of a process, -1 when it is gone.
int ThreadsOf(pid_t pid);
// The processes whose parent is `pid`, running or zombie.
int ChildrenOf(pid_t pid);
// The descriptors a process holds open.
int DescriptorsOf(pid_t pid);
// A program run to its end.
struct ProgramRun {
    int exitStatus = -1;  // 128 + signal when a signal ended it
    std::string out;
    std::string err;
};
// Runs `argv` with exactly `environment` and `input` on its standard input.
// A program still running after `runFor` is sent SIGTERM (and, 10 seconds
// later, SIGKILL), so that servers can be run for a while.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                      std::string_view input = {}, std::chrono::milliseconds runFor = std::chrono::seconds(10));
// This process's environment without the named variables, plus `added`
// ("NAME=value" entries).
std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names,
                                            const std::vector<std::string>& added = {});

// The whole content of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Everything the server of `profile` has logged so far (logging must be on).
std::string LogText(const Profile& profile);
// Every file and folder below `folder`, each with its inode, size and
// modification time: two snapshots differ when anything was written,
// replaced, made or removed there.
std::map<std::string, std::string> FolderSnapshot(const std::string& folder);
// `count` bytes of every value, the same for the same seed.
std::string RandomBytes(size_t count, unsigned seed);

using testing_support::FreeLoopbackPort;
// A port held by a listening socket on 0.0.0.0 until the object goes.
class PortBlocker {
public:
    PortBlocker();
    ~PortBlocker();
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace e2e
