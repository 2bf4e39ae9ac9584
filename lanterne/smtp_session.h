// One message over SMTP with libcurl (RFC 5321; STARTTLS per RFC 3207,
// implicit TLS per RFC 8314), blocking: run it off the window's thread.
#pragma once

#include "lanterne/mail_sender.h"
#include "lanterne/smtp_settings.h"

#include <atomic>
#include <string>

inline constexpr long kSmtpConnectTimeoutSeconds = 15;
// A server that stops answering is given up after this long.
inline constexpr long kSmtpTimeoutSeconds = 60;

// Composes and sends `mail` from the settings' sender address; logs in when
// the settings name a user. `cancel` ends a transfer early (at exit).
SendResult SendOverSmtp(const SmtpSettings& smtp, const std::string& password, const OutgoingMail& mail,
                        const std::atomic<bool>& cancel);

// A test message's outcome in words: "Sent." with the server's last reply,
// or "Not sent:" with why.
std::string TestResultText(const SendResult& result);
