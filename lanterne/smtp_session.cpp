/*
 * Sends one composed message through a libcurl easy handle in a single blocking curl_easy_perform.
 * The message text is fed to curl from an Upload buffer, server reply lines are captured by the
 * debug callback for reporting, and the progress callback polls the caller's cancel flag.
 * Settings, the recipient and the subject are checked before any connection is made; every outcome
 * comes back as a SendResult whose answer carries the server's words when there are any.
 */
#include "lanterne/smtp_session.h"

#include "lanterne/mail_message.h"
#include "support/text.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <random>

namespace {

struct CurlDeleter {
    // Two overloads, so one deleter type serves both the handle and the recipient list.
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Upload {
    std::string text;
    size_t sent = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    size_t room = size * count;
    // Copies what fits from the current offset; returning 0 once all is sent tells curl the upload
    // is complete. E.g. 10000 bytes with room for 4096 go as 4096, 4096, 1808, then 0.
    size_t take = std::min(room, upload->text.size() - upload->sent);
    upload->text.copy(buffer, take, upload->sent);
    upload->sent += take;
    return take;
}

// The server's replies the person at the screen is shown: the last one,
// and the last refusal (curl says goodbye after one, so it is not the last).
struct ServerReplies {
    std::string last;
    std::string refusal;
};

// Only server lines are looked at, never what we send (the login).
int KeepServerReply(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    // Incoming header data carries the server's reply lines; everything else is ignored, and 0 is
    // what libcurl expects back.
    if (type != CURLINFO_HEADER_IN)
        return 0;
    // Lines arrive with their line end, trimmed so the stored replies hold only the text.
    std::string_view line = TrimView(std::string_view(data, size));
    auto* replies = static_cast<ServerReplies*>(user);
    if (!line.empty())
        replies->last = line;
    // Codes starting with 4 or 5 are refusals; e.g. "550 No such user" is kept even after the
    // closing "221" replaces the last reply.
    if (line.starts_with('4') || line.starts_with('5'))
        replies->refusal = line;
    return 0;
}

int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return makes curl abort the transfer.
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

std::string UniqueMessagePart()
{
    // These statics are shared by concurrent sends; the mutex guards the generator.
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    std::lock_guard lock(mutex);
    char text[40];
    // 16 hex digits of randomness, a dot and the time in seconds, well inside the 40-character
    // buffer.
    std::snprintf(text, sizeof text, "%016llx.%lld", static_cast<unsigned long long>(random()),
                  static_cast<long long>(std::time(nullptr)));
    return text;
}

void InitCurlOnce()
{
    static std::once_flag once;
    // curl_global_init is not thread-safe, so call_once runs it once, on the first send.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void SetSecurity(CURL* curl, const SmtpSettings& smtp)
{
    if (smtp.security == SmtpSecurity::StartTls)
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
}

SendResult Failure(CURLcode code, const char* detail, const ServerReplies& replies)
{
    // Uses curl's error buffer text when curl wrote one, else its generic text for the code.
    std::string answer = *detail ? detail : curl_easy_strerror(code);
    if (!replies.refusal.empty())
        answer += " (server: " + replies.refusal + ")";
    return {false, answer};
}

}  // namespace

SendResult SendOverSmtp(const SmtpSettings& smtp, const std::string& password, const OutgoingMail& mail,
                        const std::atomic<bool>& cancel)
{
    // These checks need no network, so bad settings or a bad address never open a connection.
    if (std::string problem = SmtpSettingsProblem(smtp); !problem.empty())
        return {false, "The mail server is not set up: " + problem};
    if (!IsSafeMailAddress(mail.to))
        return {false, "The address cannot be used in a message."};
    std::optional<std::string> text = ComposeMessage({smtp.from, mail.to, mail.subject, mail.body}, std::time(nullptr),
                                                     UniqueMessagePart());
    if (!text)
        return {false, "The subject cannot be used in a message."};

    InitCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    // The recipient goes in angle brackets, as the From address does below.
    std::unique_ptr<curl_slist, CurlDeleter> recipients(curl_slist_append(nullptr, ("<" + mail.to + ">").c_str()));
    if (!curl || !recipients)
        return {false, "Out of memory."};
    Upload upload{std::move(*text)};
    ServerReplies replies;
    // Zeroed so Failure can tell when curl wrote no detail.
    char error[CURL_ERROR_SIZE] = {};
    std::string url = SmtpUrl(smtp), from = "<" + smtp.from + ">";
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.text.size()));
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    // Verbose mode must be on for the debug callback to be called at all.
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, KeepServerReply);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &replies);
    // Turning progress on is what makes curl call CheckCancel during the transfer.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, CheckCancel);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &cancel);
    // Keeps curl from using signals, which do not mix with running on a worker thread.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kSmtpConnectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, kSmtpTimeoutSeconds);
    SetSecurity(handle, smtp);
    // Without a user no login is attempted and the password is not passed on.
    if (!smtp.user.empty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, smtp.user.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.c_str());
    }
    CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK)
        return Failure(code, error, replies);
    return {true, replies.last.empty() ? "Sent." : replies.last};
}

std::string TestResultText(const SendResult& result)
{
    if (!result.ok)
        return "Not sent: " + result.answer;
    // "Sent." is SendOverSmtp's own word when no reply was captured, so it is not quoted as the
    // server's.
    if (result.answer.empty() || result.answer == "Sent.")
        return "Sent.";
    return "Sent. The server answered: " + result.answer;
}
