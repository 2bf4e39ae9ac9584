// Every limit the HTTP engine enforces, in one place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace limits {

// Input and output buffers start with this much room: a usual request, and
// the head and body of a small file, fit; both grow when more comes. Every
// open connection holds two, so this is most of the server's memory under load.
inline constexpr size_t kConnectionBufferBytes = 2048;
// A request line longer than this is answered 414.
inline constexpr size_t kMaxRequestLineBytes = 64 * 1024;
// The request line and header lines together; beyond it the answer is 400.
inline constexpr size_t kMaxHeaderBlockBytes = 64 * 1024;
// A program's body is received whole before the program starts: up to this
// much in memory, beyond it in an unnamed file in the profile.
inline constexpr size_t kBodyInMemoryBytes = 16 * 1024;
// Chunk extensions of one size line, and all trailer lines together.
inline constexpr size_t kMaxChunkMetadataBytes = 8 * 1024;
// Bytes taken from the socket by one read when the input buffer is full;
// a read never asks for less than kMinReadBytes.
inline constexpr size_t kReadChunkBytes = 16 * 1024;
inline constexpr size_t kMinReadBytes = 1024;
// Most bytes one zero-copy send of an attached file asks for.
inline constexpr size_t kSendFileChunkBytes = 1024 * 1024;
// A file sent over TLS is read into the output buffer this much at a time:
// one full TLS record.
inline constexpr size_t kTlsChunkBytes = 16 * 1024;
// Seconds the kernel holds a connection that has sent nothing yet.
inline constexpr int kDeferAcceptSeconds = 2;
// Backlog of the listening socket. Five makes clients retry their connect
// under load; the kernel caps this at net.core.somaxconn.
inline constexpr int kListenBacklog = 4096;
// Connections accepted per accept notice before other sockets get a turn.
inline constexpr int kAcceptsPerNotice = 64;
// Pause before accepting again when the process is out of descriptors and
// no connection can be let go for a new one.
inline constexpr int64_t kAcceptRetryMs = 100;
// Descriptors kept free for the files and programs that answer: with fewer
// left, idle connections are closed, then those still sending their head
// that have waited longest, before a new one is answered or anyone is refused.
inline constexpr int kDescriptorsKeptFree = 8;
// Grace before the "MinBodyRate" check applies to a body.
inline constexpr int64_t kBodyRateGraceSeconds = 10;
// A client that has ended its sending side while its program runs may be
// gone altogether: the connection is probed after this many idle seconds,
// so that a peer that has forgotten it answers with a reset.
inline constexpr int kIdlePeerProbeSeconds = 10;
// A program's head (status, header lines, empty line) larger than this is
// answered 500 instead of being relayed.
inline constexpr size_t kMaxProgramHeadBytes = 64 * 1024;
// A program whose client went away is asked to stop, and killed when it has
// not stopped this long after.
inline constexpr int64_t kProgramStopGraceMs = 5000;
// Host names looked up are forgotten after a day.
inline constexpr int64_t kHostCacheLifetimeMs = 86'400'000;

// Folder entries a listing reads per loop turn, so that a folder of many
// thousand entries does not hold up other clients for long.
inline constexpr size_t kListingEntriesPerTurn = 128;
// A listing is written while it is sent, about this much at a time: the
// most a listing holds besides its entries, and what one turn writes.
inline constexpr size_t kListingPieceBytes = 64 * 1024;
// A folder's ZIP archive is made this much at a time, as the client takes it.
inline constexpr size_t kArchivePieceBytes = 64 * 1024;
// A file compressed on its way out is read this much at a time, and its
// compressed form sent in pieces of up to this much.
inline constexpr size_t kFileSliceBytes = 64 * 1024;
inline constexpr size_t kCompressedPieceBytes = 64 * 1024;
// zlib's compression level for answers compressed on the fly (1 fastest,
// 9 smallest): 6, zlib's own default, is most of 9's gain at a third of
// its cost.
inline constexpr int kGzipLevel = 6;
// Smaller bodies are sent as they are: compressing them saves less than
// the gzip framing and a chunked answer add.
inline constexpr uint64_t kMinCompressedBytes = 1024;

}  // namespace limits
