/*
 * Queues each message on the worker thread as a job that runs SendOverSmtp and returns a closure
 * calling `done` with the result, which the worker posts back to the owner's thread.
 */
#include "lanterne/smtp_mailer.h"

#include "lanterne/lanterne_settings.h"
#include "lanterne/password_store.h"
#include "lanterne/smtp_session.h"

void SmtpMailer::Send(OutgoingMail mail, Done done)
{
    // Settings are read now, on the caller's thread, and the job keeps its own copy of them.
    SettingsStore settings = LanterneSettings();
    SmtpSettings smtp = LoadSmtpSettings(settings);
    worker_.Submit([smtp, mail = std::move(mail), done = std::move(done)](const std::atomic<bool>& cancel) {
        // The password is read on the worker, and only when a user name is set.
        SendResult result = SendOverSmtp(smtp, smtp.user.empty() ? std::string() : LoadSmtpPassword(), mail, cancel);
        return std::function<void()>([done, result] { done(result); });
    });
}

void SmtpMailer::SendWith(SmtpSettings smtp, std::string password, OutgoingMail mail, Done done)
{
    worker_.Submit([smtp = std::move(smtp), password = std::move(password), mail = std::move(mail),
                    done = std::move(done)](const std::atomic<bool>& cancel) {
        SendResult result = SendOverSmtp(smtp, password, mail, cancel);
        return std::function<void()>([done, result] { done(result); });
    });
}
