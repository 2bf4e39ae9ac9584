// For the site dialogs' tests: the server document listening on a free
// loopback port, served by Qt's loop as in the desktop program, a request
// made to it over a real socket, and a way to answer the modal windows a
// dialog opens.
#pragma once

#include "server/core/server_document.h"
#include "settings/server_settings.h"
#include "shell/window/loop_driver.h"
#include "support/base64.h"
#include "support/event_loop.h"
#include "tests/shell/window/gui_test_support.h"
#include "tests/temp_profile.h"
#include "tests/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>

class QuietOperator : public OperatorInterface {
public:
    void ShowMessage(std::string_view text, std::string_view, MessageIcon) override { messages.emplace_back(text); }
    void ShowStatusText(std::string_view) override {}
    void SetTitle(std::string_view) override {}
    bool RunOptionsDialog(OptionsValues&, OptionsMode) override { return true; }
    std::optional<std::string> AskRootFolder(std::string_view) override { return std::nullopt; }
    void OpenHomePage(std::string_view) override {}
    void EndProgram(int) override {}

    std::vector<std::string> messages;
};

// One GET over a fresh connection from 127.0.0.1, with Basic credentials
// when given: the status (0 when no answer came) and the body.
struct Answer {
    int status = 0;
    std::string body;
};

inline Answer FetchAnswer(uint16_t port, const std::string& path, const std::string& credentials)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string text;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        if (!credentials.empty())
            request += "Authorization: Basic " + Base64Encode(credentials) + "\r\n";
        request += "\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            char buffer[4096];
            for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                text.append(buffer, size_t(got));
        }
    }
    ::close(fd);
    Answer answer;
    if (!text.starts_with("HTTP/1.") || text.size() < 12)
        return answer;
    answer.status = std::atoi(text.c_str() + 9);
    if (size_t bodyAt = text.find("\r\n\r\n"); bodyAt != std::string::npos)
        answer.body = text.substr(bodyAt + 4);
    return answer;
}

// The same, answered while Qt's loop (and the server's with it) keeps running.
inline Answer Exchange(uint16_t port, const std::string& path, const std::string& credentials = {})
{
    auto answer = std::async(std::launch::async, FetchAnswer, port, path, credentials);
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(5);
    return answer.get();
}

// Tells a file replaced by a rename (a new inode) from one rewritten in place.
inline ino_t InodeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The running server: a profile with a working folder and a protected
// "Incoming" folder, the document listening, Qt's loop serving it.
struct SiteServer {
    SiteServer()
    {
        std::filesystem::create_directories(profile.www + "/Incoming");
        profile.Write(profile.www + "/index.html", "<html>home</html>");
        profile.Write(profile.www + "/Incoming/note.txt", "private");
        ServerRegistry().PutEntry("FirstTimeRun", 1u);
        ServerRegistry().PutEntry("WorkingFolder", profile.www);
        ServerRegistry().PutEntry("BindingIp", std::string("127.0.0.1"));
        ServerRegistry().PutEntry("Port", uint32_t(port));
        document = std::make_unique<ServerDocument>(loop, ui);
        document->OnNewDocument();
    }

    // The status of the next request, served while Qt's loop runs.
    int Status(const std::string& path, const std::string& credentials = {})
    {
        return Exchange(port, path, credentials).status;
    }

    TempProfile profile;
    uint16_t port = testing_support::FreeLoopbackPort();
    EventLoop loop;
    QuietOperator ui;
    std::unique_ptr<ServerDocument> document;
    LoopDriver driver{loop};
};

// Runs `answer` on the next modal window of type T once it is up (within
// five seconds); schedule it just before the action that opens the window.
template <typename T>
void WhenShown(std::function<void(T&)> answer)
{
    AnswerNext<T>(&QApplication::activeModalWidget, std::move(answer));
}

// The button of a window by its text, mnemonics aside ("New", "OK").
inline QAbstractButton* ButtonOf(QWidget& window, QString text)
{
    text.remove(QLatin1Char('&'));
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->text().remove(QLatin1Char('&')) == text)
            return button;
    return nullptr;
}

// Shown and active, so that keys reach the focused control.
inline bool ShowActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// While it lives, no file of this process can grow past `allowedBytes`:
// writes fail there, as on a full or read-only disk (file permissions would
// not stop root).
class WritesFail {
public:
    explicit WritesFail(rlim_t allowedBytes = 0)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = old_;
        none.rlim_cur = allowedBytes;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~WritesFail()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    WritesFail(const WritesFail&) = delete;
    WritesFail& operator=(const WritesFail&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};
