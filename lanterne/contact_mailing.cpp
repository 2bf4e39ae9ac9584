/*
 * Builds one message per contact and sends them all at once; each result updates that item's state
 * and reports a status line. A failed send waits through kRetryPausesMs before Retry sends it
 * again. The generation counter, raised by each Start, makes callbacks and retries of an earlier
 * mailing return without touching items_.
 */
#include "lanterne/contact_mailing.h"

#include "lanterne/notice_text.h"

namespace {

// How many failed addresses the status names before "and others".
constexpr size_t kNamedFailures = 3;

}  // namespace

std::string ContactCount(size_t count)
{
    return std::to_string(count) + (count == 1 ? " contact" : " contacts");
}

std::string SendNowQuestion(std::string_view address, size_t contactCount)
{
    std::string to = contactCount == 1 ? ContactCount(1) : "all " + ContactCount(contactCount);
    return "Send the notice for " + std::string(address) + " to " + to + " now?";
}

ContactMailing::ContactMailing(MailSender& sender, RetryTimer& timer, Report report)
    : sender_(sender), timer_(timer), report_(std::move(report))
{
}

void ContactMailing::Start(const ContactList& contacts, const EmailTemplate& emailTemplate, std::string_view oldAddress,
                           std::string_view newAddress, const std::tm& localTime)
{
    // Raising the generation before items_ is cleared makes late callbacks from the previous run
    // return early, rather than index the new list.
    ++generation_;
    items_.clear();
    if (contacts.empty())
        return;
    statusLead_ = (oldAddress == newAddress ? "Address " : "New address ") + std::string(newAddress);
    Replacements substitutions = NoticeSubstitutions(oldAddress, newAddress, localTime);
    for (const Contact& contact : contacts) {
        Item item;
        item.mail = {contact.email, emailTemplate.subject, NoticeBody(emailTemplate, contact.name, substitutions)};
        items_.push_back(std::move(item));
    }
    ReportStatus();
    for (size_t index = 0; index < items_.size(); ++index)
        SendItem(index);
}

void ContactMailing::SendItem(size_t index)
{
    items_[index].state = State::Sending;
    uint64_t generation = generation_;
    sender_.Send(items_[index].mail,
                 [this, generation, index](const SendResult& result) { OnResult(generation, index, result); });
}

void ContactMailing::OnResult(uint64_t generation, size_t index, const SendResult& result)
{
    if (generation != generation_)
        return;
    Item& item = items_[index];
    if (result.ok) {
        item.state = State::Sent;
    } else {
        item.lastError = result.answer;
        // failures counts earlier failures, so the first failure waits 5000 ms and the fourth
        // 135000 ms; the fifth finds failures at 4 and gives up.
        if (item.failures < kRetryPausesMs.size()) {
            item.state = State::Waiting;
            timer_.After(kRetryPausesMs[item.failures], [this, generation, index] { Retry(generation, index); });
        } else {
            item.state = State::GaveUp;
        }
        ++item.failures;
    }
    ReportStatus();
}

void ContactMailing::Retry(uint64_t generation, size_t index)
{
    if (generation == generation_ && items_[index].state == State::Waiting)
        SendItem(index);
}

std::string ContactMailing::FailureText() const
{
    std::string names, error, next;
    size_t failing = 0;
    for (const Item& item : items_) {
        if (item.state != State::Waiting && item.state != State::GaveUp)
            continue;
        if (failing++ < kNamedFailures)
            names += (names.empty() ? "" : ", ") + item.mail.to;
        // The reason shown is the last failing item's, so several failures show a single reason.
        error = item.lastError;
        if (item.state == State::Waiting && next.empty())
            next = "trying again in " + std::to_string(kRetryPausesMs[item.failures - 1] / 1000) + " s";
    }
    if (failing == 0)
        return {};
    if (failing > kNamedFailures)
        names += " and " + std::to_string(failing - kNamedFailures) + " more";
    // Five failing items a to e give "; could not mail a, b, c and 2 more (reason), trying again
    // in 5 s".
    return "; could not mail " + names + " (" + error + "), " + (next.empty() ? "gave up" : next);
}

void ContactMailing::ReportStatus() const
{
    size_t sent = 0;
    for (const Item& item : items_)
        sent += item.state == State::Sent ? 1 : 0;
    std::string failures = FailureText();
    std::string text = statusLead_ + ": mailed " + std::to_string(sent) + " of " + ContactCount(items_.size()) +
                       failures;
    report_({text, !failures.empty()});
}
