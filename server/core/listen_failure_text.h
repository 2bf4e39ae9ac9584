// What the operator is told when the server cannot listen: a headline,
// then what the system's error says and what to do about it.
#pragma once

#include "server/core/listening_set.h"

#include <cstdint>
#include <string>

// The first failure: the port taken, or the port and address that cannot
// be listened on.
std::string ListenFailureText(const ListenFailure& failure, uint32_t port);

// One of several addresses cannot be listened on: the server listens on
// the others.
std::string PartialListenFailureText(const ListenFailure& failure, uint32_t port);

// A port or address the operator chose after a failure failed too: they
// may try once more, or the program gives up.
enum class ListenRetry { TryAgain, GiveUp };
std::string ListenRetryFailureText(ListenRetry retry, const ListenFailure& failure, uint32_t port);
