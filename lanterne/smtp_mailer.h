// The real mail session: each message goes out over SMTP on the mail
// worker's thread, with the settings as they are when it is handed over.
#pragma once

#include "lanterne/mail_sender.h"
#include "lanterne/mail_worker.h"
#include "lanterne/smtp_settings.h"

class SmtpMailer : public MailSender {
public:
    explicit SmtpMailer(MailWorker::Post post) : worker_(std::move(post)) {}

    void Send(OutgoingMail mail, Done done) override;
    // Sends with these settings and password rather than the stored ones
    // (the Mail Server dialog's test message).
    void SendWith(SmtpSettings smtp, std::string password, OutgoingMail mail, Done done);

private:
    MailWorker worker_;
};
