#include "site/credential_cache.h"

#include "site/password_hash.h"
#include "support/kx_psz.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

constexpr size_t kSecretBytes = 32;
// Plenty for the visitors of a personal site; beyond it the cache starts over.
constexpr size_t kMaxKeys = 4096;

}  // namespace

CredentialCache::CredentialCache() : secret_(RandomBytes(kSecretBytes)) {}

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
    HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

void CredentialCache::Add(std::string key)
{
    if (keys_.size() >= kMaxKeys)
        keys_.clear();
    keys_.insert(std::move(key));
}
