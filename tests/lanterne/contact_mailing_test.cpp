/*
 * Drives ContactMailing with a fake mail session and a fake retry timer, so each reply and each
 * retry happens only when a test asks for it. FakeMailSession keeps every message with its
 * completion callback; Answer completes the oldest one, records it in sent and passes back the
 * result. FakeTimer keeps each retry request with its pause; FireNext runs the oldest. The Mailing
 * fixture connects both fakes and a callback that collects statuses to one ContactMailing. The
 * tests then check recipients, bodies and status text, and whether retries are scheduled, run or
 * ignored once a newer Start has replaced them.
 */
#include "lanterne/contact_mailing.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// Send never finishes by itself: the message and its callback wait in pending until Answer is
// called, so each test decides the order and outcome of every reply.
class FakeMailSession : public MailSender {
public:
    void Send(OutgoingMail mail, Done done) override { pending.push_back({std::move(mail), std::move(done)}); }

    // Answers the oldest message; returns its recipient.
    std::string Answer(bool ok, const std::string& answer = "250 OK")
    {
        // Precondition: pending is not empty, because front() on an empty deque is undefined. The
        // entry is moved out and popped before done runs, so anything done queues through Send
        // lands on a deque that no longer holds this entry.
        auto [mail, done] = std::move(pending.front());
        pending.pop_front();
        // sent is in reply order, not send order, and later tests index it that way.
        sent.push_back(mail);
        // On failure the answer text is the reason the mailing puts in its status, for example
        // "Couldn't connect to server".
        done({ok, answer});
        return mail.to;
    }

    std::deque<std::pair<OutgoingMail, Done>> pending;
    std::vector<OutgoingMail> sent;
};

// After only records the request; nothing runs until FireNext, so a test steps through retries one
// at a time.
class FakeTimer : public RetryTimer {
public:
    void After(int pauseMs, std::function<void()> run) override { waiting.push_back({pauseMs, std::move(run)}); }
    int FireNext()
    {
        // Same non-empty precondition as Answer. It returns the pause the mailing asked for, so a
        // test can compare the whole sequence with kRetryPausesMs.
        auto [pause, run] = std::move(waiting.front());
        waiting.pop_front();
        run();
        return pause;
    }
    std::deque<std::pair<int, std::function<void()>>> waiting;
};

// Builds a fixed struct tm at 12:00:00 with its weekday set by hand, so every mailing body starts
// with the same timestamp.
std::tm Noon()
{
    std::tm t{};
    t.tm_year = 126;
    t.tm_mday = 1;
    t.tm_hour = 12;
    t.tm_wday = 4;
    return t;
}

struct Mailing {
    FakeMailSession session;
    FakeTimer timer;
    std::vector<MailingStatus> reports;
    // Members are built in declaration order, so session, timer and reports all exist before
    // mailing takes references to them. The lambda captures this, so the callback always appends
    // to this fixture's reports.
    ContactMailing mailing{session, timer, [this](const MailingStatus& status) { reports.push_back(status); }};
    // Ann is the top row, so she is mailed first.
    ContactList contacts = {{"Ann", "ann@x.org"}, {"Bob", "bob@x.org"}};
};

}  // namespace

TEST(ContactMailing, OneMessagePerContactTopRowFirstWithSubjectUnchanged)
{
    Mailing m;
    EmailTemplate emailTemplate;
    emailTemplate.subject = "New address since DATE";
    // Both messages are pending before any reply, so the mailing sends to every contact without
    // waiting for answers. The subject keeps DATE literally, while the body gets the formatted
    // time.
    m.mailing.Start(m.contacts, emailTemplate, "10.1.2.5", "10.1.2.9", Noon());
    ASSERT_EQ(m.session.pending.size(), 2u);
    EXPECT_EQ(m.session.Answer(true), "ann@x.org");
    EXPECT_EQ(m.session.Answer(true), "bob@x.org");
    EXPECT_EQ(m.session.sent[0].subject, "New address since DATE");
    EXPECT_TRUE(m.session.sent[0].body.starts_with("Hello Ann,\n\nIt's Thursday January 01 2026 12:00:00."));
    EXPECT_NE(m.session.sent[1].body.find("from 10.1.2.5 to 10.1.2.9"), std::string::npos);
    EXPECT_FALSE(m.reports.back().failed);
    // The count is made after both replies succeed. No failure means no retry is scheduled.
    EXPECT_EQ(m.reports.back().text, "New address 10.1.2.9: mailed 2 of 2 contacts");
    EXPECT_TRUE(m.timer.waiting.empty());
}

TEST(ContactMailing, EmptyListMailsNobody)
{
    Mailing m;
    // An empty list sends nothing and reports no status at all.
    m.mailing.Start({}, EmailTemplate{}, "10.1.2.5", "10.1.2.9", Noon());
    EXPECT_TRUE(m.session.pending.empty());
    EXPECT_TRUE(m.reports.empty());
}

TEST(ContactMailing, FailureIsReportedAndRetriedAfterGrowingPausesThenGivenUp)
{
    Mailing m;
    m.mailing.Start({{"Ann", "ann@x.org"}}, EmailTemplate{}, "10.1.2.5", "10.1.2.9", Noon());
    // The first failure is reported with the reason and with the first pause written in seconds.
    m.session.Answer(false, "Couldn't connect to server");
    EXPECT_TRUE(m.reports.back().failed);
    EXPECT_EQ(m.reports.back().text,
              "New address 10.1.2.9: mailed 0 of 1 contact; could not mail ann@x.org (Couldn't connect to server), "
              "trying again in 5 s");
    std::vector<int> pauses;
    // Each round runs the one scheduled retry and fails it again. After the last entry of
    // kRetryPausesMs the mailing gives up and schedules nothing more.
    for (size_t round = 0; round < kRetryPausesMs.size(); ++round) {
        ASSERT_EQ(m.timer.waiting.size(), 1u);
        pauses.push_back(m.timer.FireNext());
        m.session.Answer(false, "550 sender refused");
    }
    EXPECT_EQ(pauses, std::vector<int>(kRetryPausesMs.begin(), kRetryPausesMs.end()));
    EXPECT_TRUE(m.timer.waiting.empty());
    EXPECT_TRUE(m.reports.back().failed);
    EXPECT_TRUE(m.reports.back().text.ends_with("(550 sender refused), gave up")) << m.reports.back().text;
}

TEST(ContactMailing, RetrySendsOnlyTheFailedContactAndClearsTheFailure)
{
    Mailing m;
    m.mailing.Start(m.contacts, EmailTemplate{}, "10.1.2.5", "10.1.2.9", Noon());
    // Ann fails and Bob succeeds, so the retry carries Ann alone. That makes three messages sent:
    // two first sends and one retry.
    m.session.Answer(false, "down");
    m.session.Answer(true);
    m.timer.FireNext();
    ASSERT_EQ(m.session.pending.size(), 1u);
    EXPECT_EQ(m.session.Answer(true), "ann@x.org");
    EXPECT_FALSE(m.reports.back().failed);
    EXPECT_EQ(m.session.sent.size(), 3u);
}

TEST(ContactMailing, ANewerMailingSupersedesPendingRetries)
{
    Mailing m;
    m.mailing.Start(m.contacts, EmailTemplate{}, "10.1.2.5", "10.1.2.9", Noon());
    m.session.Answer(false, "down");
    m.session.Answer(false, "down");
    // A second Start while two retries wait makes those retries do nothing when they fire. sent[3]
    // is the newer mailing's second message, because sent first holds the two failed old ones.
    m.mailing.Start(m.contacts, EmailTemplate{}, "10.1.2.9", "10.1.2.11", Noon());
    while (!m.timer.waiting.empty())
        m.timer.FireNext();  // the old retries do nothing now
    ASSERT_EQ(m.session.pending.size(), 2u);
    m.session.Answer(true);
    m.session.Answer(true);
    EXPECT_NE(m.session.sent[3].body.find("from 10.1.2.9 to 10.1.2.11"), std::string::npos);
    EXPECT_FALSE(m.reports.back().failed);
}

TEST(ContactMailing, AChangeWithNoContactsLeftStillEndsOldRetries)
{
    Mailing m;
    m.mailing.Start(m.contacts, EmailTemplate{}, "10.1.2.5", "10.1.2.9", Noon());
    m.session.Answer(false, "down");
    // Even an empty newer mailing cancels the earlier retry. The one pending message is Bob's
    // first send, which was never answered.
    m.mailing.Start({}, EmailTemplate{}, "10.1.2.9", "10.1.2.11", Noon());
    m.timer.FireNext();
    EXPECT_EQ(m.session.pending.size(), 1u);  // only the first mailing's second message, still out
}

TEST(ContactMailing, LateAnswerOfASupersededMailingIsIgnored)
{
    Mailing m;
    m.mailing.Start(m.contacts, EmailTemplate{}, "10.1.2.5", "10.1.2.9", Noon());
    m.mailing.Start(m.contacts, EmailTemplate{}, "10.1.2.9", "10.1.2.11", Noon());
    size_t reports = m.reports.size();
    // This reply belongs to the first mailing. It adds no report and schedules no retry.
    m.session.Answer(false, "down");  // of the first mailing
    EXPECT_EQ(m.reports.size(), reports);
    EXPECT_TRUE(m.timer.waiting.empty());
}

// A notice sent by hand carries the watched address as old and new: the
// status does not call it new. The question counts its contacts in words.
TEST(ContactMailing, ANoticeByHandIsWordedAsOne)
{
    Mailing m;
    // When the old address equals the new one, the status begins "Address" instead of "New
    // address".
    m.mailing.Start({{"Ann", "ann@x.org"}}, EmailTemplate{}, "10.1.2.5", "10.1.2.5", Noon());
    m.session.Answer(true);
    EXPECT_EQ(m.reports.back().text, "Address 10.1.2.5: mailed 1 of 1 contact");
    // One contact is counted in the singular; several become "all N contacts".
    EXPECT_EQ(SendNowQuestion("10.1.2.5", 1), "Send the notice for 10.1.2.5 to 1 contact now?");
    EXPECT_EQ(SendNowQuestion("10.1.2.5", 3), "Send the notice for 10.1.2.5 to all 3 contacts now?");
}
