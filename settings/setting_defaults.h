// Defaults of the server's numeric limits, shared by the settings that
// read them and by the parts that run without a settings file (tests,
// benchmarks).
#pragma once

#include <cstdint>

// Default for the "HeaderTimeout" setting: seconds a connection may take
// from accept to the end of its header block.
inline constexpr uint32_t kDefaultHeaderTimeoutSeconds = 60;
// Default for the "MaxConnectionsPerAddress" setting: connections one client
// address may hold open (nginx's limit_conn, lighttpd's max-conns-per-ip).
// Browsers open six per site; more from one address are closed unanswered.
inline constexpr uint32_t kDefaultMaxConnectionsPerAddress = 64;
// Default for the "SendTimeout" setting: seconds an answer may go without
// the client taking a byte of it (nginx's send_timeout).
inline constexpr uint32_t kDefaultSendTimeoutSeconds = 60;
// Default for the "BodyTimeout" setting: seconds a request body may go
// without a byte arriving (nginx's client_body_timeout). A program that is
// running is never limited.
inline constexpr uint32_t kDefaultBodyTimeoutSeconds = 60;
// Default for the "MaxPrograms" setting: programs running at once; further
// requests for one wait in order. Each running program costs a process and
// four descriptors, and a personal server on a small machine gains nothing
// from more programs than it has cores to run them, several times over.
inline constexpr uint32_t kDefaultMaxPrograms = 16;
// Default for the "MinBodyRate" setting, in bytes a second: a body gets
// ten seconds, and one second more for every so many bytes that
// arrive; one that falls behind is answered 408 (Apache mod_reqtimeout's
// MinRate). 0 turns the check off.
inline constexpr uint32_t kDefaultMinBodyRate = 500;
// Default for the "KeepAliveRequests" setting: answers one connection gives
// before it is closed (Apache's MaxKeepAliveRequests); 0 for no limit.
inline constexpr uint32_t kDefaultKeepAliveRequests = 100;
// Default for the "KeepAliveTimeout" setting: seconds a kept-alive
// connection may wait for its next request (lighttpd's and Apache's).
inline constexpr uint32_t kDefaultKeepAliveTimeoutSeconds = 5;
// Default for the "MaxHitRecords" setting: distinct targets kept.
inline constexpr uint32_t kDefaultMaxHitRecords = 10'000;
// Default for the "MaxHitRecordBytes" setting: the memory all records may
// take, as HitRecords::BytesOf counts it.
inline constexpr uint32_t kDefaultMaxHitRecordBytes = 8 * 1024 * 1024;
