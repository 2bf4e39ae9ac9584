// The real mail session: each message goes out over SMTP on a worker
// thread, with the settings as they are when it is handed over.
#pragma once

#include "lanterne/mail_sender.h"
#include "lanterne/smtp_settings.h"
#include "support/worker_thread.h"

class SmtpMailer : public MailSender {
public:
    explicit SmtpMailer(WorkerThread::Post post) : worker_(std::move(post)) {}

    void Send(OutgoingMail mail, Done done) override;
    // Sends with these settings and password rather than the stored ones
    // (the Mail Server dialog's test message).
    void SendWith(SmtpSettings smtp, std::string password, OutgoingMail mail, Done done);

private:
    WorkerThread worker_;
};
