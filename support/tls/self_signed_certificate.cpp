/*
 * Makes and keeps a self-signed P-256 certificate for a TLS server. SelfSignedNames collects the
 * DNS names and IP addresses it must cover. MakeSelfSignedPem builds the key and a signed X.509 v3
 * certificate with a random serial, server-only extensions and those names as subject alternative
 * names, and returns both as PEM text. EnsureSelfSignedCertificate keeps the pair in the folder
 * while it loads, covers every wanted name and has the renewal period left. Otherwise it calls
 * MakeSelfSignedCertificate, which writes the key file and then the certificate file.
 */
#include "support/tls/self_signed_certificate.h"

#include "support/file_store.h"
#include "support/files.h"

#include <arpa/inet.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr time_t kDaySeconds = 24 * 60 * 60;
// The certificate is public; only the key is kept private.
constexpr mode_t kCertificateFileMode = 0644;
// X.509 limits a common name to 64 characters; a longer DNS name still appears among the
// alternative names.
constexpr size_t kMaxCommonNameChars = 64;

using UniqueBignum = std::unique_ptr<BIGNUM, OpenSslFree<BIGNUM, BN_free>>;
using UniqueExtension = std::unique_ptr<X509_EXTENSION, OpenSslFree<X509_EXTENSION, X509_EXTENSION_free>>;

bool IsDnsName(std::string_view name)
{
    // 253 characters is the most a DNS name's text may hold; a leading, trailing or doubled dot
    // would make an empty label.
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.back() == '.' ||
        name.find("..") != std::string_view::npos)
        return false;
    // Only letters, digits, '-', '.' and '_' pass, so a name with a space, a colon or a non-ASCII
    // byte is refused.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_';
    });
}

// The address's bytes (4 or 16), or empty when the text is no address.
std::string AddressBytes(const std::string& text)
{
    // Sized for IPv6, the larger form; for IPv4 only the first 4 bytes are kept.
    unsigned char bytes[sizeof(in6_addr)];
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1)
        return std::string(reinterpret_cast<char*>(bytes), sizeof(in_addr));
    if (inet_pton(AF_INET6, text.c_str(), bytes) == 1)
        return std::string(reinterpret_cast<char*>(bytes), sizeof(in6_addr));
    return {};
}

bool IsUnspecified(const std::string& bytes)
{
    return bytes.find_first_not_of('\0') == std::string::npos;
}

bool AddGeneralName(GENERAL_NAMES* names, int type, ASN1_STRING* value)
{
    // Takes ownership of value on every path: it is freed here on failure, or owned by the name
    // once set. A null value from a failed allocation also ends in false.
    GENERAL_NAME* name = GENERAL_NAME_new();
    if (!value || !name) {
        ASN1_STRING_free(value);
        GENERAL_NAME_free(name);
        return false;
    }
    GENERAL_NAME_set0_value(name, type, value);
    // The push returns the new count, or 0 on failure; the name, and the value it now owns, are
    // then freed here.
    if (sk_GENERAL_NAME_push(names, name) == 0) {
        GENERAL_NAME_free(name);
        return false;
    }
    return true;
}

UniqueGeneralNames AlternativeNames(const CertificateNames& names)
{
    UniqueGeneralNames list(GENERAL_NAMES_new());
    if (!list)
        return nullptr;
    for (const std::string& dns : names.dnsNames) {
        ASN1_IA5STRING* text = ASN1_IA5STRING_new();
        // A failed set leaves text null, which AddGeneralName turns into false.
        if (text && ASN1_STRING_set(text, dns.data(), static_cast<int>(dns.size())) != 1) {
            ASN1_IA5STRING_free(text);
            text = nullptr;
        }
        // On any failure the list's handle frees every name pushed so far.
        if (!AddGeneralName(list.get(), GEN_DNS, text))
            return nullptr;
    }
    for (const std::string& address : names.ipAddresses) {
        // a2i_IPADDRESS turns the text into its address bytes, or returns null when the text is no
        // address.
        if (!AddGeneralName(list.get(), GEN_IPADD, a2i_IPADDRESS(address.c_str())))
            return nullptr;
    }
    return list;
}

bool SetRandomSerial(X509* certificate)
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return false;
    // Clearing the top bit keeps the DER integer positive, and setting the next bit keeps the
    // first byte nonzero, so no byte is dropped: 0xFF becomes 0x7F and 0x05 becomes 0x45.
    bytes[0] = static_cast<unsigned char>((bytes[0] & 0x7F) | 0x40);  // positive, sixteen bytes long
    UniqueBignum serial(BN_bin2bn(bytes, sizeof bytes, nullptr));
    return serial && BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate)) != nullptr;
}

bool SetSubject(X509* certificate, const CertificateNames& names)
{
    // The first DNS name other than localhost that fits 64 characters, else localhost:
    // {"localhost", "myhost"} gives "myhost".
    std::string commonName = "localhost";
    for (const std::string& dns : names.dnsNames) {
        if (dns != "localhost" && dns.size() <= kMaxCommonNameChars) {
            commonName = dns;
            break;
        }
    }
    X509_NAME* subject = X509_get_subject_name(certificate);
    const auto* organization = reinterpret_cast<const unsigned char*>("Kx_WebServer");
    // Setting the issuer to the subject itself makes the certificate self-signed; a length of -1
    // has OpenSSL measure the NUL-terminated text.
    return X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8, organization, -1, -1, 0) == 1 &&
           X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1 &&
           X509_set_issuer_name(certificate, subject) == 1;
}

bool AddExtension(X509* certificate, X509V3_CTX& context, int nid, const char* value)
{
    UniqueExtension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

// A server certificate that is not a CA (browsers refuse a CA certificate
// as a server's own), for TLS server authentication only.
bool AddExtensions(X509* certificate, const CertificateNames& names)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are this same certificate, so "keyid:always" takes its identifier from
    // the subject key identifier added just before it.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    // The names list is built first, so a failure there stops before any extension is added.
    UniqueGeneralNames alternatives = AlternativeNames(names);
    return alternatives && AddExtension(certificate, context, NID_basic_constraints, "critical,CA:FALSE") &&
           AddExtension(certificate, context, NID_key_usage, "critical,digitalSignature") &&
           AddExtension(certificate, context, NID_ext_key_usage, "serverAuth") &&
           AddExtension(certificate, context, NID_subject_key_identifier, "hash") &&
           AddExtension(certificate, context, NID_authority_key_identifier, "keyid:always") &&
           X509_add1_ext_i2d(certificate, NID_subject_alt_name, alternatives.get(), 0, X509V3_ADD_DEFAULT) == 1;
}

std::string TextOf(BIO* memory)
{
    char* data = nullptr;
    // The pointer is into the BIO's own buffer, so the text is copied out before the BIO is freed.
    long length = BIO_get_mem_data(memory, &data);
    return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

}  // namespace

TlsFiles SelfSignedFiles(const std::string& folder)
{
    return {JoinPath(folder, kSelfSignedCertificateName), JoinPath(folder, kSelfSignedKeyName)};
}

CertificateNames SelfSignedNames(std::string_view hostName, const std::vector<std::string>& listeningAddresses)
{
    CertificateNames names{{"localhost"}, {"127.0.0.1"}};
    const bool isLocalhost = hostName.size() == 9 && strncasecmp(hostName.data(), "localhost", 9) == 0;
    if (IsDnsName(hostName) && !isLocalhost)
        names.dnsNames.emplace_back(hostName);
    std::vector<std::string> taken{AddressBytes("127.0.0.1")};
    for (const std::string& address : listeningAddresses) {
        std::string bytes = AddressBytes(address);
        if (bytes.empty() || IsUnspecified(bytes) || std::find(taken.begin(), taken.end(), bytes) != taken.end())
            continue;
        taken.push_back(bytes);
        names.ipAddresses.push_back(address);
    }
    return names;
}

std::optional<PemPair> MakeSelfSignedPem(const CertificateNames& names, time_t notBefore, time_t notAfter)
{
    UniqueEvpPkey key(EVP_EC_gen("P-256"));
    UniqueX509 certificate(X509_new());
    // Any failing step returns nullopt, and the handles free the key and the certificate. Signing
    // comes last because it covers every field set before it.
    if (!key || !certificate || X509_set_version(certificate.get(), X509_VERSION_3) != 1 ||
        !SetRandomSerial(certificate.get()) || !ASN1_TIME_set(X509_getm_notBefore(certificate.get()), notBefore) ||
        !ASN1_TIME_set(X509_getm_notAfter(certificate.get()), notAfter) ||
        X509_set_pubkey(certificate.get(), key.get()) != 1 || !SetSubject(certificate.get(), names) ||
        !AddExtensions(certificate.get(), names) || X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0)
        return std::nullopt;
    UniqueBio certificateText(BIO_new(BIO_s_mem()));
    UniqueBio keyText(BIO_new(BIO_s_mem()));
    // The key is written as unencrypted PEM, with no cipher and no passphrase.
    if (!certificateText || !keyText || PEM_write_bio_X509(certificateText.get(), certificate.get()) != 1 ||
        PEM_write_bio_PrivateKey(keyText.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::nullopt;
    return PemPair{TextOf(certificateText.get()), TextOf(keyText.get())};
}

bool CoversNames(const X509& certificate, const CertificateNames& names)
{
    // X509_check_host and X509_check_ip_asc only read the certificate.
    X509* readOnly = const_cast<X509*>(&certificate);
    // Only alternative names are matched, never the subject's common name; an empty list counts as
    // covered.
    const bool dnsCovered = std::all_of(names.dnsNames.begin(), names.dnsNames.end(), [&](const std::string& dns) {
        return X509_check_host(readOnly, dns.data(), dns.size(), X509_CHECK_FLAG_NEVER_CHECK_SUBJECT, nullptr) == 1;
    });
    return dnsCovered &&
           std::all_of(names.ipAddresses.begin(), names.ipAddresses.end(), [&](const std::string& address) {
               return X509_check_ip_asc(readOnly, address.c_str(), 0) == 1;
           });
}

SelfSignedOutcome EnsureSelfSignedCertificate(const std::string& folder, const CertificateNames& names, time_t now,
                                              std::string& error)
{
    std::string unusable;
    std::optional<TlsCredentials> existing = LoadTlsCredentials(SelfSignedFiles(folder), now, unusable);
    // Anything missing, including a pair that does not load, leads to a new pair; the reason in
    // unusable is not reported.
    if (existing && CoversNames(*existing->certificate, names) &&
        NotAfter(*existing->certificate) - now >= kSelfSignedRenewalDays * kDaySeconds)
        return SelfSignedOutcome::Reused;
    return MakeSelfSignedCertificate(folder, names, now, error) ? SelfSignedOutcome::Made : SelfSignedOutcome::Failed;
}

bool MakeSelfSignedCertificate(const std::string& folder, const CertificateNames& names, time_t now, std::string& error)
{
    const TlsFiles files = SelfSignedFiles(folder);
    // errno from the failed call goes straight into the message, before any other call can change
    // it.
    if (!MakeFolders(folder)) {
        error = "The folder " + Quoted(folder) + " cannot be made: " + std::strerror(errno) + ".";
        return false;
    }
    // Validity counts from the backdated start, so the certificate ends kSelfSignedValidityDays
    // after notBefore, not after now.
    const time_t notBefore = now - kSelfSignedBackdateDays * kDaySeconds;
    // Cleared so the reason reported below comes from this attempt alone.
    ERR_clear_error();
    std::optional<PemPair> pem = MakeSelfSignedPem(names, notBefore, notBefore + kSelfSignedValidityDays * kDaySeconds);
    if (!pem) {
        const char* reason = ERR_reason_error_string(ERR_peek_last_error());
        error = std::string("A certificate cannot be made: ") + (reason ? reason : "unknown reason") + ".";
        return false;
    }
    // The key file gets the private mode and the certificate the public 0644; each file is
    // replaced on its own.
    if (!ReplaceFile(files.privateKey, pem->privateKey, kPrivateFileMode)) {
        error = "The private key file " + Quoted(files.privateKey) + " cannot be written: " + std::strerror(errno) +
                ".";
        return false;
    }
    if (!ReplaceFile(files.certificate, pem->certificate, kCertificateFileMode)) {
        error = "The certificate file " + Quoted(files.certificate) + " cannot be written: " + std::strerror(errno) +
                ".";
        return false;
    }
    return true;
}
