/*
 * Turns each checked credential into a keyed digest and keeps accepted and rejected digests in two
 * tables of bounded size.
 */
#include "site/credential_cache.h"

#include "site/password_hash.h"
#include "support/text.h"

namespace {

// Plenty for the visitors of a personal site; beyond it the cache starts over.
constexpr size_t kMaxKeys = 4096;

}  // namespace

CredentialCache::CredentialCache()
{
    // A key drawn for this process only.
    std::string secret = RandomBytes(SHA256_DIGEST_SIZE);
    // The key is set only here; KeyOf copies this prepared context for every digest.
    hmac_sha256_set_key(&keyed_, secret.size(), reinterpret_cast<const uint8_t*>(secret.data()));
}

std::string CredentialCache::KeyOf(std::string_view name, std::string_view password, std::string_view stored) const
{
    std::string message = AsciiLowered(name);
    // The NUL separators mark where each part ends, so name "ab" with password "c" and name "a"
    // with password "bc" hash different messages.
    message.push_back('\0');
    message.append(password);
    message.push_back('\0');
    message.append(stored);

    hmac_sha256_ctx step = keyed_;
    hmac_sha256_update(&step, message.size(), reinterpret_cast<const uint8_t*>(message.data()));
    std::string digest(SHA256_DIGEST_SIZE, '\0');
    hmac_sha256_digest(&step, digest.size(), reinterpret_cast<uint8_t*>(digest.data()));
    return digest;
}

void CredentialCache::Add(std::string key)
{
    // At 4096 entries the whole set is emptied rather than trimmed, so every accepted credential
    // is hashed again on its next use.
    if (keys_.size() >= kMaxKeys)
        keys_.clear();
    keys_.insert(std::move(key));
}

bool CredentialCache::HoldsRejected(const std::string& key, uint64_t now) const
{
    auto found = rejected_.find(key);
    // An entry past its expiry counts as absent but stays in the table until it is overwritten or
    // the table is cleared.
    return found != rejected_.end() && now < found->second;
}

void CredentialCache::AddRejected(std::string key, uint64_t expiry)
{
    if (rejected_.size() >= kMaxKeys)
        rejected_.clear();
    // A key that is rejected again gets the new expiry.
    rejected_.insert_or_assign(std::move(key), expiry);
}

void CredentialCache::Clear()
{
    keys_.clear();
    rejected_.clear();
}
