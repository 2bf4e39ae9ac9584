// The stored form of a password: a salted, iterated one-way hash
// (PBKDF2-HMAC-SHA256, RFC 8018) in a text that describes itself,
//
//   $pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>
//
// and is always longer than the longest clear password (63 characters), so
// that a clear value written by an earlier version is never taken for it.
#pragma once

#include <string>
#include <string_view>

inline constexpr size_t kMaxPasswordChars = 63;

// A fresh random salt each time; the password is cut to kMaxPasswordChars.
std::string HashPassword(std::string_view password);
// True for a value in the hash form above; any other value is a clear password.
bool IsPasswordHash(std::string_view stored);
// Against the hash form, or exactly against a clear value.
bool PasswordMatches(std::string_view password, std::string_view stored);
// A hash form no password matches, as costly to check as a new one: what a
// name without an account is checked against, so that a guess of a name
// takes as long as a guess of a password.
std::string_view UnknownNameHash();
// From the kernel's random source.
std::string RandomBytes(size_t count);
