/*
 * Runs the web server binary as a child process against a throwaway profile folder and talks to it
 * over loopback sockets. Profile gathers registry values in memory and writes them as a .reg file,
 * plus any other files, under its temporary home; Server fills in port, binding address and
 * working folder, writes that registry, spawns the binary with KX_HOME pointing at the profile and
 * stderr captured in a file, and waits until the port connects and the "Listening at "
 * announcement appears. A profile must therefore be fully configured before its Server is
 * constructed. Exchange opens a Connection, sends a request and reads until AnswerEnd finds one
 * whole answer (by chunks, Content-Length or the server's close), then ParseResponse splits it
 * into status, headers and a de-chunked body. The remaining helpers run other programs with
 * captured output and read /proc for a process's threads, children, descriptors and CPU time.
 */
#include "tests/e2e/harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

// posix_spawnp takes the environment explicitly, so Server and EnvironmentWithout copy it from
// here.
extern char** environ;

namespace e2e {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Wraps text in double quotes and escapes backslashes and quotes, as .reg strings need; a\b
// becomes "a\\b". Value names go through it too.
std::string RegQuote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

std::string RegDword(uint32_t value)
{
    // "dword:" plus eight hex digits and the terminator is 15 bytes, so 20 suffices; 80 becomes
    // dword:00000050.
    char text[20];
    std::snprintf(text, sizeof text, "dword:%08x", value);
    return text;
}

bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The casts to unsigned char keep bytes above 127 from reaching tolower as negative values.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Dotted IPv4 or IPv6 text, with the port; an empty address is 127.0.0.1.
sockaddr_storage LoopbackOr(const std::string& text, uint16_t port, socklen_t& length)
{
    sockaddr_storage storage{};
    // A colon selects IPv6. For IPv4, text that inet_pton rejects leaves the loopback address in
    // place.
    if (text.find(':') != std::string::npos) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
        address->sin6_family = AF_INET6;
        address->sin6_port = htons(port);
        ::inet_pton(AF_INET6, text.c_str(), &address->sin6_addr);
        length = sizeof(sockaddr_in6);
    } else {
        auto* address = reinterpret_cast<sockaddr_in*>(&storage);
        address->sin_family = AF_INET;
        address->sin_port = htons(port);
        address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (!text.empty())
            ::inet_pton(AF_INET, text.c_str(), &address->sin_addr);
        length = sizeof(sockaddr_in);
    }
    return storage;
}

bool CanConnectTo(const std::string& host, uint16_t port)
{
    socklen_t length = 0;
    sockaddr_storage address = LoopbackOr(host, port, length);
    // The socket is closed whether or not connect succeeded; only a completed connect returns
    // true.
    int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    ::close(fd);
    return ok;
}

// On 127.0.0.1, or on ::1 for a server that listens on IPv6 only.
bool CanConnect(uint16_t port)
{
    return CanConnectTo("127.0.0.1", port) || CanConnectTo("::1", port);
}

}  // namespace

Profile::Profile()
{
    char pattern[] = "/tmp/kx_e2e_XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so pattern holds the created path afterwards.
    if (!::mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    home_ = pattern;
    www_ = home_ + "/www";
    // Created at once so tests can write below www before any server starts.
    fs::create_directories(www_);
}

Profile::~Profile()
{
    // The error_code overload keeps the destructor from throwing when the folder is partly gone.
    std::error_code ignored;
    fs::remove_all(home_, ignored);
}

void Profile::SetDword(const std::string& name, uint32_t value)
{
    // Top-level values live under the empty sub-key name. A Port value is also kept in port_, so
    // Server reuses a port the test chose.
    keys_[""][name] = RegDword(value);
    if (name == "Port")
        port_ = static_cast<uint16_t>(value);
}

void Profile::SetRaw(const std::string& name, const std::string& data)
{
    keys_[""][name] = data;
}

void Profile::Remove(const std::string& name)
{
    keys_[""].erase(name);
}

bool Profile::Has(const std::string& name) const
{
    // Only the top-level section is searched; values set through SetSubDword are never seen here.
    auto key = keys_.find("");
    return key != keys_.end() && key->second.count(name) > 0;
}

void Profile::SetString(const std::string& name, const std::string& value)
{
    keys_[""][name] = RegQuote(value);
}

void Profile::SetSubDword(const std::string& subKey, const std::string& name, uint32_t value)
{
    keys_[subKey][name] = RegDword(value);
}

void Profile::WriteRegistry() const
{
    std::ostringstream text;
    // Each sub-key becomes its own section below the WebServer key, the empty name standing for
    // that key itself. Values are already encoded text, so SetRaw data is written verbatim.
    text << "Windows Registry Editor Version 5.00\r\n";
    for (const auto& [subKey, values] : keys_) {
        text << "\r\n[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\WebServer";
        if (!subKey.empty())
            text << "\\" << subKey;
        text << "]\r\n";
        for (const auto& [name, value] : values)
            text << RegQuote(name) << "=" << value << "\r\n";
    }
    WriteFile("registry.reg", text.str());
}

std::string Profile::ReadRegistry() const
{
    // A missing file gives an empty string: the stream fails and the iterator starts at its end.
    std::ifstream in(RegistryPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Profile::WriteFile(const std::string& relativePath, std::string_view content) const
{
    // Parent folders are created so nested paths such as www/Share/sub/b.txt work; trunc replaces
    // old content and binary keeps bytes such as \r\n unchanged.
    fs::path path = fs::path(home_) / relativePath;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

Server::Server(Profile& profile, Wait wait, std::vector<std::string> wrapper, std::vector<std::string> arguments)
    : profile_(profile)
{
    // SetDword also records the port in port_, so the value chosen here is what port() reports
    // afterwards.
    port_ = profile.Has("Port") ? profile.port() : FreeLoopbackPort();
    profile.SetDword("Port", port_);
    // Defaults are filled only where the test set nothing; FirstTimeRun becomes 1 unless already
    // set or firstRun() is true.
    if (!profile.Has("BindingIp"))
        profile.SetString("BindingIp", "127.0.0.1");
    if (!profile.Has("FirstTimeRun") && !profile.firstRun())
        profile.SetDword("FirstTimeRun", 1);
    if (!profile.Has("WorkingFolder"))
        profile.SetString("WorkingFolder", profile.www());
    // Written after the defaults so the server reads them too.
    profile.WriteRegistry();

    std::string home = "KX_HOME=" + profile.home();
    std::vector<std::string> environment{home};
    // Every inherited KX_HOME is dropped, so the child sees only the one for this profile. envp
    // points into these strings, which must outlive the spawn.
    for (char** at = environ; *at; ++at)
        if (std::string_view(*at).rfind("KX_HOME=", 0) != 0)
            environment.emplace_back(*at);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string errPath = profile.home() + "/stderr.txt";
    // stderr.txt is truncated at each start and is what Stderr() reads; stdout is discarded.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Wrapper words come first, so argv[0] is the wrapper when given and the server binary
    // otherwise; posix_spawnp searches PATH for it.
    std::vector<std::string> words = wrapper;
    words.insert(words.end(), {KX_WEBSERVER_BINARY, "--headless"});
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int failed = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        throw std::runtime_error("cannot start " + words.front());

    // NoWait returns right after the spawn and leaves readiness to the test.
    if (wait == Wait::NoWait)
        return;
    // The port takes connections from the moment it is bound, while the
    // start goes on (the webcam's placeholders, say): the announcement marks
    // the end of the start.
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
        // If the process ends meanwhile, running() reaps it and the exception carries its stderr;
        // after 10 s without both signs the constructor throws.
        if (CanConnect(port_) && Stderr().find("Listening at ") != std::string::npos)
            return;
        if (!running())
            throw std::runtime_error("server ended at start: " + Stderr());
        std::this_thread::sleep_for(10ms);
    }
    throw std::runtime_error("server did not listen: " + Stderr());
}

Server::~Server()
{
    Stop();
}

bool Server::running()
{
    // A negative pid_ means never started or already reaped.
    if (pid_ < 0)
        return false;
    int status = 0;
    // With WNOHANG waitpid returns the pid only once the child has ended. A signal is recorded as
    // 128 plus its number, so SIGKILL (9) gives 137; clearing pid_ keeps the child from being
    // waited on twice.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
        return false;
    }
    return true;
}

int Server::WaitForExit(std::chrono::milliseconds timeout)
{
    // Polls every 10 ms; the last running() check catches an exit in the final interval, otherwise
    // -1.
    for (auto deadline = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < deadline;) {
        if (!running())
            return exitStatus_;
        std::this_thread::sleep_for(10ms);
    }
    return running() ? -1 : exitStatus_;
}

int Server::Stop()
{
    // SIGTERM first with 10 s to exit; only then SIGKILL and a blocking wait, whose status is not
    // recorded, hence -1.
    if (!running())
        return exitStatus_;
    ::kill(pid_, SIGTERM);
    if (WaitForExit(10s) >= 0 || !running())
        return exitStatus_;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return -1;
}

std::chrono::milliseconds Server::CpuTime() const
{
    // The command name may hold spaces or parentheses, so fields start after the last ')' plus ")
    // ". Counting from 3 (the state), fields 14 and 15 are user and system time in clock ticks;
    // 250 ticks at 100 Hz give 2500 ms.
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text(std::istreambuf_iterator<char>(in), {});
    // Fields after the command name, which is in parentheses.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::stol(field);
    return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
}

std::string Server::Stderr() const
{
    // Read fresh on each call, so it shows whatever the server has written so far.
    std::ifstream in(profile_.home() + "/stderr.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names,
                                            const std::vector<std::string>& added)
{
    std::vector<std::string> environment;
    for (char** at = environ; *at; ++at) {
        std::string_view entry(*at);
        // Matching "NAME=" as a prefix means dropping HOME keeps HOMEDIR. Added entries come after
        // the filter and are never dropped; an empty list keeps the whole environment.
        bool dropped = std::any_of(names.begin(), names.end(),
                                   [&](const std::string& name) { return entry.starts_with(name + "="); });
        if (!dropped)
            environment.emplace_back(entry);
    }
    environment.insert(environment.end(), added.begin(), added.end());
    return environment;
}

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                      std::string_view input, std::chrono::milliseconds runFor)
{
    // Input, output and error go through files in a fresh folder, so a child writing a lot never
    // blocks on a pipe.
    char pattern[] = "/tmp/kx_run_XXXXXX";
    fs::path folder = ::mkdtemp(pattern);
    fs::permissions(folder, fs::perms::all);  // the program may run as another user
    const std::string inPath = folder / "in", outPath = folder / "out", errPath = folder / "err";
    {
        std::ofstream(inPath, std::ios::binary) << input;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // The copies give the mutable char* that spawning needs and stay alive until posix_spawnp
    // returns.
    std::vector<std::string> words = argv, env = environment;
    std::vector<char*> args, envp;
    for (std::string& word : words)
        args.push_back(word.data());
    args.push_back(nullptr);
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    int failed = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ProgramRun run;
    // On a failed spawn exitStatus keeps its default and the output files, never created, read as
    // empty.
    if (failed == 0) {
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + runFor;
        // At the runFor deadline SIGTERM is sent; from 10 s later SIGKILL is repeated every 10 ms
        // until the child is reaped.
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid, SIGTERM);
                auto killAt = std::chrono::steady_clock::now() + 10s;
                while (::waitpid(pid, &status, WNOHANG) == 0) {
                    if (std::chrono::steady_clock::now() >= killAt)
                        ::kill(pid, SIGKILL);
                    std::this_thread::sleep_for(10ms);
                }
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    run.out = ReadWholeFile(outPath);
    run.err = ReadWholeFile(errPath);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return run;
}

// The first header of that name wins; an absent header gives "", so only HasHeader tells absent
// from empty.
std::string Response::Header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (EqualsIgnoreCaseAscii(key, name))
            return value;
    return {};
}

bool Response::HasHeader(std::string_view name) const
{
    for (const auto& header : headers)
        if (EqualsIgnoreCaseAscii(header.first, name))
            return true;
    return false;
}

// In received order, with their original case and duplicates kept.
std::vector<std::string> Response::HeaderNames() const
{
    std::vector<std::string> names;
    for (const auto& header : headers)
        names.push_back(header.first);
    return names;
}

namespace {

// Decodes the chunks at the front of `text` into `body`: the bytes they
// took, or npos while they are not all there (or cannot be read).
size_t DecodeChunks(std::string_view text, std::string& body)
{
    // For "5\r\nhello\r\n0\r\n\r\n" this appends hello and returns 15. The size is the leading hex
    // digits; anything after them on the line is ignored, and a line with none returns npos. Part
    // of the body may already be appended when npos comes back, so callers pass a fresh string.
    size_t at = 0;
    for (;;) {
        size_t lineEnd = text.find("\r\n", at);
        if (lineEnd == std::string_view::npos)
            return std::string_view::npos;
        size_t size = 0;
        std::string_view digits = text.substr(at, lineEnd - at);
        if (std::from_chars(digits.data(), digits.data() + digits.size(), size, 16).ec != std::errc())
            return std::string_view::npos;
        at = lineEnd + 2;
        if (size == 0)
            break;
        // The data needs its trailing CRLF present; those two bytes are skipped, not checked.
        if (text.size() < at + size + 2)
            return std::string_view::npos;
        body.append(text.substr(at, size));
        at += size + 2;
    }
    for (;;) {  // trailer lines, then the empty line
        size_t lineEnd = text.find("\r\n", at);
        if (lineEnd == std::string_view::npos)
            return std::string_view::npos;
        bool empty = lineEnd == at;
        at = lineEnd + 2;
        if (empty)
            return at;
    }
}

}  // namespace

Response ParseResponse(std::string raw)
{
    Response response;
    response.raw = std::move(raw);
    std::string_view text = response.raw;
    // Without a blank line the whole text is head and the body stays empty.
    size_t headEnd = text.find("\r\n\r\n");
    std::string_view head = text.substr(0, headEnd);
    response.body = headEnd == std::string_view::npos ? std::string() : std::string(text.substr(headEnd + 4));
    size_t lineEnd = head.find("\r\n");
    response.statusLine = std::string(head.substr(0, lineEnd));
    // Only HTTP/1.1 status lines set status; "HTTP/1.1 404 Not Found" gives 404.
    if (response.statusLine.rfind("HTTP/1.1 ", 0) == 0)
        response.status = std::atoi(response.statusLine.c_str() + 9);
    // head ends before the final CRLF pair, so the last header line has no CRLF of its own and
    // ends the loop. Lines without ": " are dropped.
    while (lineEnd != std::string_view::npos) {
        head.remove_prefix(lineEnd + 2);
        lineEnd = head.find("\r\n");
        std::string_view line = head.substr(0, lineEnd);
        size_t colon = line.find(": ");
        if (colon != std::string_view::npos)
            response.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }
    // The body is decoded only when all chunks are there; otherwise it keeps the raw chunk
    // framing.
    if (EqualsIgnoreCaseAscii(response.Header("Transfer-Encoding"), "chunked")) {
        std::string decoded;
        if (DecodeChunks(response.body, decoded) != std::string_view::npos)
            response.body = std::move(decoded);
    }
    return response;
}

// Returns the offset just past the first whole answer in raw, or npos while more bytes are needed;
// only the head is parsed as a Response.
size_t AnswerEnd(std::string_view raw, bool toHead)
{
    size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string_view::npos)
        return std::string_view::npos;
    const size_t bodyStart = headEnd + 4;
    Response head = ParseResponse(std::string(raw.substr(0, bodyStart)));
    // Answers to HEAD, 1xx, 204 and 304 carry no body even when Content-Length is present.
    if (toHead || head.status / 100 == 1 || head.status == 204 || head.status == 304)
        return bodyStart;
    if (EqualsIgnoreCaseAscii(head.Header("Transfer-Encoding"), "chunked")) {
        std::string body;
        size_t used = DecodeChunks(raw.substr(bodyStart), body);
        return used == std::string_view::npos ? used : bodyStart + used;
    }
    if (!head.HasHeader("Content-Length"))
        return std::string_view::npos;  // the close ends it
    // A head ending at offset 120 with Content-Length 30 needs 150 bytes before it counts as
    // complete.
    size_t end = bodyStart + std::stoull(head.Header("Content-Length"));
    return raw.size() >= end ? end : std::string_view::npos;
}

Connection::Connection(uint16_t port) : Connection(port, {}) {}

Connection::Connection(uint16_t port, const std::string& sourceAddress, const std::string& serverAddress)
{
    socklen_t length = 0;
    sockaddr_storage address = LoopbackOr(serverAddress, port, length);
    fd_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!sourceAddress.empty()) {
        socklen_t sourceLength = 0;
        sockaddr_storage source = LoopbackOr(sourceAddress, 0, sourceLength);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sourceLength);
    }
    // The constructor never throws; callers check connected().
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0;
}

Connection::~Connection()
{
    ::close(fd_);
}

void Connection::Send(std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. The loop covers
        // partial sends and stops quietly on an error.
        ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
}

void Connection::ShutDownSending()
{
    ::shutdown(fd_, SHUT_WR);
}

void Connection::ResetOnClose()
{
    // Linger on with zero time makes close send a reset and drop unsent data.
    linger reset{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

bool Connection::ReadMore(std::chrono::steady_clock::time_point deadline)
{
    // false on timeout, poll error or end of stream; only recv returning 0 or failing sets
    // closedByServer_, which tells a close from a timeout.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
        return false;
    char chunk[65536];
    ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) {
        closedByServer_ = true;
        return false;
    }
    pending_.append(chunk, static_cast<size_t>(got));
    return true;
}

std::string ClientStream::ReadAll(std::chrono::milliseconds timeout)
{
    // Reads until close or deadline and returns everything pending, including bytes left over from
    // an earlier ReadAnswer.
    closedByServer_ = false;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (ReadMore(deadline)) {
    }
    return std::exchange(pending_, {});
}

std::string ClientStream::ReadAnswer(std::chrono::milliseconds timeout, bool toHead)
{
    closedByServer_ = false;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Buffered bytes are checked before reading, so a second pipelined answer can come back
    // without waiting; bytes past the end stay for the next call.
    size_t end = AnswerEnd(pending_, toHead);
    while (end == std::string::npos && ReadMore(deadline))
        end = AnswerEnd(pending_, toHead);
    // Timed out or closed before a whole answer: returns whatever arrived.
    if (end == std::string::npos)
        return std::exchange(pending_, {});
    std::string answer = pending_.substr(0, end);
    pending_.erase(0, end);
    return answer;
}

Response Exchange(uint16_t port, std::string_view request, const ExchangeOptions& options)
{
    Connection connection(port, options.sourceAddress, options.serverAddress);
    // A failed connect yields a default Response.
    if (!connection.connected())
        return {};
    connection.Send(request);
    // Each extra part follows a pause, to split a request over time.
    for (const std::string& part : options.extraParts) {
        std::this_thread::sleep_for(options.pause);
        connection.Send(part);
    }
    // Both reads share one deadline, so the whole exchange stays within options.timeout.
    auto deadline = std::chrono::steady_clock::now() + options.timeout;
    std::string raw = connection.ReadAnswer(options.timeout, request.starts_with("HEAD "));
    bool closed = connection.closedByServer();
    Response response = ParseResponse(raw);
    // An answer framed only by the close ends in AnswerEnd's npos; when Connection: close came
    // without the close, the rest is read until the close and parsed again.
    if (!closed && EqualsIgnoreCaseAscii(response.Header("Connection"), "close")) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        response = ParseResponse(raw + connection.ReadAll(std::max(left, std::chrono::milliseconds(0))));
        closed = connection.closedByServer();
    }
    response.closedByServer = closed;
    return response;
}

std::string Get(std::string_view path, std::string_view extraHeaders)
{
    // Each extra header must end with its own CRLF; the final CRLF ends the head.
    std::string request = "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    request += extraHeaders;
    return request + "\r\n";
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::map<std::string, std::string> FolderSnapshot(const std::string& folder)
{
    std::map<std::string, std::string> snapshot;
    std::error_code error;
    // With the error_code overloads an unreadable entry ends the walk instead of throwing; lstat
    // describes links themselves, not their targets.
    for (auto at = fs::recursive_directory_iterator(folder, error); !error && at != fs::end(at); at.increment(error)) {
        struct stat found {};
        if (::lstat(at->path().c_str(), &found) != 0)
            continue;
        // Inode, size and modification time to the nanosecond, so comparing snapshots shows files
        // replaced or rewritten.
        snapshot[at->path().string()] = std::to_string(found.st_ino) + " " + std::to_string(found.st_size) + " " +
                                        std::to_string(found.st_mtim.tv_sec) + "." +
                                        std::to_string(found.st_mtim.tv_nsec);
    }
    return snapshot;
}

std::string RandomBytes(size_t count, unsigned seed)
{
    // A fixed seed gives the same bytes on every run; each byte is the low 8 bits of a 32-bit
    // draw.
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

PortBlocker::PortBlocker()
{
    // Bound to port 0 on all addresses and listening, so the kernel's chosen port, read back
    // through getsockname, stays taken until destruction.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 1);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

PortBlocker::~PortBlocker()
{
    ::close(fd_);
}

int ThreadsOf(pid_t pid)
{
    // -1 when the process is gone or lacks the line; stoi skips the whitespace after "Threads:".
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

int ChildrenOf(pid_t pid)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process may end between the listing and the read: getline
        // then leaves the line empty where a whole-file read would throw.
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        // After the state comes the parent pid; each process whose parent is pid counts once.
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        count += parent == pid;
    }
    return count;
}

int DescriptorsOf(pid_t pid)
{
    std::error_code error;
    // One entry per open descriptor; -1 when the folder cannot be read, as after the process
    // ended.
    auto entries = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
    return error ? -1 : static_cast<int>(std::distance(entries, std::filesystem::directory_iterator()));
}

std::string LogText(const Profile& profile)
{
    std::string text;
    // The files are concatenated in directory order; no log folder gives "".
    std::string folder = profile.home() + "/log/WebServer";
    if (std::filesystem::is_directory(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            text += ReadWholeFile(entry.path());
    return text;
}

}  // namespace e2e
