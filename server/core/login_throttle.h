// Slows down an address that keeps giving wrong passwords: after a few
// failures its further attempts are checked one at a time, a pause apart,
// so guessing from one address costs it time and the server little.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

class LoginThrottle {
public:
    // Failures an address may have before its attempts are spaced out.
    static constexpr int kFreeFailures = 5;
    // The space between two checks of a throttled address.
    static constexpr int64_t kPauseMs = 1000;
    // An address without a failure for this long starts afresh.
    static constexpr int64_t kForgetMs = 15 * 60 * 1000;

    // How long an attempt from the address made now waits before its
    // check; each such attempt takes the next free turn.
    int64_t TakeTurn(std::string_view address, int64_t nowMs);
    void Failed(std::string_view address, int64_t nowMs);
    void Succeeded(std::string_view address);

private:
    struct Record {
        int failures = 0;
        int64_t lastFailureMs = 0;
        int64_t nextTurnMs = 0;
    };
    void Prune(int64_t nowMs);

    std::unordered_map<std::string, Record> records_;
};
