// Credentials already checked against the password database, so that the
// slow password hash is paid once per name and password, not per request:
// accepted ones until the cache is cleared, rejected ones for a while (a
// client that repeats a wrong password costs nothing). Held as keyed hashes
// (HMAC-SHA256 under a key drawn at random for this process), never as the
// passwords themselves.
#pragma once

#include <nettle/hmac.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

class CredentialCache {
public:
    CredentialCache();
    CredentialCache(const CredentialCache&) = delete;
    CredentialCache& operator=(const CredentialCache&) = delete;

    // The key for a name (any case), a password and the stored form it was
    // checked against: a new stored form never matches an old key.
    std::string KeyOf(std::string_view name, std::string_view password, std::string_view stored) const;
    bool Holds(const std::string& key) const { return keys_.contains(key); }
    void Add(std::string key);
    // Rejected keys, remembered until `expiry` (any clock the caller keeps).
    bool HoldsRejected(const std::string& key, uint64_t now) const;
    void AddRejected(std::string key, uint64_t expiry);
    void Clear();

private:
    // Holds the SHA-256 states that have already taken the key's inner and
    // outer pads: each key costs two hash finishes, not a full HMAC set-up.
    hmac_sha256_ctx keyed_;
    std::unordered_set<std::string> keys_;
    std::unordered_map<std::string, uint64_t> rejected_;  // key -> expiry
};
