// The notice mailing: one message per contact, built from the template,
// sent through the mail session. A failed message is retried after growing
// pauses; each result is reported, so a failure is seen rather than lost.
// A newer mailing supersedes the retries of an older one: friends only need
// the newest address.
#pragma once

#include "lanterne/contacts.h"
#include "lanterne/email_template.h"
#include "lanterne/mail_sender.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Runs a function once after a pause, on the mailing's thread.
class RetryTimer {
public:
    virtual ~RetryTimer() = default;
    virtual void After(int pauseMs, std::function<void()> run) = 0;
};

// The pauses before each retry of one message; after the last, it is given up.
inline constexpr std::array<int, 4> kRetryPausesMs = {5000, 15000, 45000, 135000};

// "1 contact", "3 contacts".
std::string ContactCount(size_t count);
// The question before a notice is sent by hand, for the watched address.
std::string SendNowQuestion(std::string_view address, size_t contactCount);

struct MailingStatus {
    std::string text;
    bool failed = false;  // some contact has not been mailed (yet)
};

class ContactMailing {
public:
    using Report = std::function<void(const MailingStatus&)>;

    ContactMailing(MailSender& sender, RetryTimer& timer, Report report);

    // Mails every contact, top row first; nothing when the list is empty.
    // Retries of an earlier mailing stop either way. The status calls the
    // address new only when it differs from the old one (not so for a
    // notice sent by hand).
    void Start(const ContactList& contacts, const EmailTemplate& emailTemplate, std::string_view oldAddress,
               std::string_view newAddress, const std::tm& localTime);

private:
    enum class State { Sending, Sent, Waiting, GaveUp };

    struct Item {
        OutgoingMail mail;
        State state = State::Sending;
        size_t failures = 0;
        std::string lastError;
    };

    void SendItem(size_t index);
    void OnResult(uint64_t generation, size_t index, const SendResult& result);
    void Retry(uint64_t generation, size_t index);
    void ReportStatus() const;
    std::string FailureText() const;

    MailSender& sender_;
    RetryTimer& timer_;
    Report report_;
    uint64_t generation_ = 0;
    std::vector<Item> items_;
    std::string statusLead_;  // "New address 10.1.2.9", the status's opening words
};
