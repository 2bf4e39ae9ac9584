#include "support/tls/tls_credentials.h"

#include "support/file_store.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

// The file's text, or nothing with the reason in `error`. `what` names the
// file in the message ("certificate file").
std::optional<std::string> ReadPemFile(const std::string& path, std::string_view what, std::string& error)
{
    const std::string named = "The " + std::string(what) + " " + Quoted(path);
    if (path.empty()) {
        error = "No " + std::string(what) + " is set.";
        return std::nullopt;
    }
    FileRead file = ReadWholeFile(path, kMaxPemFileBytes);
    const int readErrno = errno;
    switch (file.status) {
    case ReadStatus::Ok:
        return std::move(file.text);
    case ReadStatus::Missing:
        error = named + " does not exist.";
        break;
    case ReadStatus::NotRegular:
        error = named + " is not a regular file.";
        break;
    case ReadStatus::TooBig:
        error = named + " is larger than 1 MiB, too large for a " + std::string(what) + ".";
        break;
    case ReadStatus::Failed:
        error = named + " cannot be read: " + std::strerror(readErrno) + ".";
        break;
    }
    return std::nullopt;
}

UniqueBio MemoryOf(const std::string& text)
{
    return UniqueBio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

bool HasPemBlock(std::string_view text, std::string_view labelEnd)
{
    for (size_t begin = text.find("-----BEGIN "); begin != std::string_view::npos;
         begin = text.find("-----BEGIN ", begin + 1)) {
        const size_t close = text.find("-----", begin + 11);
        if (close == std::string_view::npos)
            return false;
        std::string_view label = text.substr(begin + 11, close - begin - 11);
        if (label.size() >= labelEnd.size() && label.substr(label.size() - labelEnd.size()) == labelEnd)
            return true;
    }
    return false;
}

// Called instead of a passphrase prompt: notes that one was needed.
int RefusePassphrase(char*, int, int, void* asked)
{
    *static_cast<bool*>(asked) = true;
    return -1;
}

bool ReadCertificates(const std::string& text, const std::string& path, TlsCredentials& into, std::string& error)
{
    const std::string named = "The certificate file " + Quoted(path);
    if (!HasPemBlock(text, "CERTIFICATE")) {
        error = named + " holds no PEM certificate (a block beginning \"-----BEGIN CERTIFICATE-----\").";
        return false;
    }
    UniqueBio bio = MemoryOf(text);
    bool asked = false;
    into.certificate.reset(PEM_read_bio_X509_AUX(bio.get(), nullptr, RefusePassphrase, &asked));
    if (!into.certificate) {
        error = named + " holds a damaged PEM certificate.";
        return false;
    }
    while (X509* next = PEM_read_bio_X509(bio.get(), nullptr, RefusePassphrase, &asked))
        into.chain.emplace_back(next);
    const unsigned long last = ERR_peek_last_error();
    if (ERR_GET_LIB(last) != ERR_LIB_PEM || ERR_GET_REASON(last) != PEM_R_NO_START_LINE) {
        error = named + " holds a damaged PEM certificate after the first one.";
        return false;
    }
    return true;
}

bool ReadPrivateKey(const std::string& text, const std::string& path, TlsCredentials& into, std::string& error)
{
    const std::string named = "The private key file " + Quoted(path);
    if (!HasPemBlock(text, "PRIVATE KEY")) {
        error = named + " holds no PEM private key (a block beginning \"-----BEGIN PRIVATE KEY-----\").";
        return false;
    }
    UniqueBio bio = MemoryOf(text);
    bool asked = false;
    into.privateKey.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, RefusePassphrase, &asked));
    if (asked && !into.privateKey) {
        error = named + " is protected by a passphrase; the server needs the key without one.";
        return false;
    }
    if (!into.privateKey) {
        error = named + " holds a damaged or unsupported PEM private key.";
        return false;
    }
    return true;
}

std::string UtcText(time_t when)
{
    struct tm parts;
    char text[64];
    if (!gmtime_r(&when, &parts) || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0)
        return "an unreadable date";
    return text;
}

time_t TimeOf(const ASN1_TIME* time)
{
    struct tm parts {};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        return 0;
    return timegm(&parts);
}

bool IsValidAt(const X509& certificate, const std::string& path, time_t now, std::string& error)
{
    const std::string named = "The certificate in " + Quoted(path);
    const time_t notBefore = TimeOf(X509_get0_notBefore(&certificate));
    const time_t notAfter = NotAfter(certificate);
    if (notBefore == 0 || notAfter == 0) {
        error = named + " has unreadable validity dates.";
        return false;
    }
    if (now < notBefore) {
        error = named + " is not valid before " + UtcText(notBefore) + ".";
        return false;
    }
    if (now > notAfter) {
        error = named + " expired on " + UtcText(notAfter) + ".";
        return false;
    }
    return true;
}

}  // namespace

std::optional<TlsCredentials> LoadTlsCredentials(const TlsFiles& files, time_t now, std::string& error)
{
    ERR_clear_error();
    TlsCredentials credentials;
    std::optional<std::string> certificateText = ReadPemFile(files.certificate, "certificate file", error);
    if (!certificateText || !ReadCertificates(*certificateText, files.certificate, credentials, error))
        return std::nullopt;
    std::optional<std::string> keyText = ReadPemFile(files.privateKey, "private key file", error);
    if (!keyText || !ReadPrivateKey(*keyText, files.privateKey, credentials, error))
        return std::nullopt;
    ERR_clear_error();
    if (EVP_PKEY_eq(X509_get0_pubkey(credentials.certificate.get()), credentials.privateKey.get()) != 1) {
        error = "The private key in " + Quoted(files.privateKey) + " does not belong to the certificate in " +
                Quoted(files.certificate) + ".";
        return std::nullopt;
    }
    if (!IsValidAt(*credentials.certificate, files.certificate, now, error))
        return std::nullopt;
    return credentials;
}

std::string Sha256Fingerprint(const X509& certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(&certificate, EVP_sha256(), digest, &length) != 1)
        return {};
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        if (i > 0)
            text += ':';
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
    return text;
}

time_t NotAfter(const X509& certificate)
{
    return TimeOf(X509_get0_notAfter(&certificate));
}
