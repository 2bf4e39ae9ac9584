// The mail session as the notice mailing sees it: hand over one message,
// hear back later, on the same thread, how it went.
#pragma once

#include <functional>
#include <string>

struct OutgoingMail {
    std::string to;
    std::string subject;
    std::string body;
};

struct SendResult {
    bool ok = false;
    std::string answer;  // the server's last reply, or why nothing was sent
};

class MailSender {
public:
    using Done = std::function<void(const SendResult&)>;

    virtual ~MailSender() = default;
    // Sends without blocking the caller; `done` runs later on the caller's
    // thread, unless the sender is destroyed first.
    virtual void Send(OutgoingMail mail, Done done) = 0;
};
