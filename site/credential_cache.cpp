#include "site/credential_cache.h"

#include "site/password_hash.h"
#include "support/kx_psz.h"

#include <openssl/evp.h>

namespace {

constexpr size_t kBlockBytes = 64;  // SHA-256's block, the HMAC pad length (RFC 2104)
// Plenty for the visitors of a personal site; beyond it the cache starts over.
constexpr size_t kMaxKeys = 4096;

}  // namespace

void CredentialCache::DigestDeleter::operator()(evp_md_ctx_st* context) const
{
    EVP_MD_CTX_free(context);
}

CredentialCache::CredentialCache() : inner_(EVP_MD_CTX_new()), outer_(EVP_MD_CTX_new())
{
    // A key drawn for this process only, padded to one block.
    std::string secret = RandomBytes(kBlockBytes / 2);
    std::string innerPad(kBlockBytes, '\x36');
    std::string outerPad(kBlockBytes, '\x5c');
    for (size_t i = 0; i < secret.size(); ++i) {
        innerPad[i] = static_cast<char>(innerPad[i] ^ secret[i]);
        outerPad[i] = static_cast<char>(outerPad[i] ^ secret[i]);
    }
    EVP_DigestInit_ex(inner_.get(), EVP_sha256(), nullptr);
    EVP_DigestUpdate(inner_.get(), innerPad.data(), innerPad.size());
    EVP_DigestInit_ex(outer_.get(), EVP_sha256(), nullptr);
    EVP_DigestUpdate(outer_.get(), outerPad.data(), outerPad.size());
}

CredentialCache::~CredentialCache() = default;

std::string CredentialCache::KeyOf(std::string_view name, std::string_view password, std::string_view stored) const
{
    KX_PSZ message(name);
    message.tolower();
    message.push_back('\0');
    message.append(password);
    message.push_back('\0');
    message.append(stored);

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    Digest step(EVP_MD_CTX_new());
    EVP_MD_CTX_copy_ex(step.get(), inner_.get());
    EVP_DigestUpdate(step.get(), message.data(), message.size());
    EVP_DigestFinal_ex(step.get(), digest, &length);
    EVP_MD_CTX_copy_ex(step.get(), outer_.get());
    EVP_DigestUpdate(step.get(), digest, length);
    EVP_DigestFinal_ex(step.get(), digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

void CredentialCache::Add(std::string key)
{
    if (keys_.size() >= kMaxKeys)
        keys_.clear();
    keys_.insert(std::move(key));
}
