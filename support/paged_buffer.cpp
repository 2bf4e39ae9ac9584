/*
 * Keeps the content in one heap array between readPos_ and writePos_; writers reserve room and
 * then commit, and readers consume from the front. reserve first uses the tail room, then compacts
 * when dropping the read bytes would free enough, and reallocates only otherwise. Any pointer from
 * data() or reserve() can therefore be invalid after a later reserve.
 */
#include "support/paged_buffer.h"

#include "support/base64.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

PagedBuffer::PagedBuffer(size_t initialSize)
    : store_(new char[initialSize ? initialSize : 1]), capacity_(initialSize ? initialSize : 1)
{
}

char* PagedBuffer::reserve(size_t n)
{
    if (room() >= n)
        return store_.get() + writePos_;
    // With capacity 100, readPos 60, writePos 90 and n 40, the room is 10, but compacting frees
    // 70, so the bytes move instead of the array growing.
    if (readPos_ > 0 && capacity_ - size() >= n) {
        Compact();
        return store_.get() + writePos_;
    }
    size_t wanted = size() + n;
    // Growth doubles, but to at least size + n: capacity 100, size 30 and n 500 give 530.
    size_t grown = capacity_ * 2;
    SetCapacity(grown > wanted ? grown : wanted);
    return store_.get() + writePos_;
}

void PagedBuffer::SetCapacity(size_t n)
{
    // Never shrinks below the content; the unread bytes are copied to the start of the new array.
    if (n < size())
        n = size();
    std::unique_ptr<char[]> fresh(new char[n ? n : 1]);
    std::memcpy(fresh.get(), data(), size());
    writePos_ = size();
    readPos_ = 0;
    store_ = std::move(fresh);
    capacity_ = n ? n : 1;
}

void PagedBuffer::consume(size_t n)
{
    // The count is clamped to the content. Once everything is read both positions return to 0, so
    // later writes start at the front without moving any bytes.
    readPos_ += n < size() ? n : size();
    if (readPos_ == writePos_)
        clear();
}

void PagedBuffer::append(std::string_view bytes)
{
    if (bytes.empty())
        return;
    std::memcpy(reserve(bytes.size()), bytes.data(), bytes.size());
    commit(bytes.size());
}

void PagedBuffer::Compact()
{
    if (readPos_ == 0)
        return;
    std::memmove(store_.get(), data(), size());
    writePos_ -= readPos_;
    readPos_ = 0;
}

void PagedBuffer::cutback(size_t n)
{
    // The count is clamped, so cutting more than the content empties it.
    writePos_ -= n < size() ? n : size();
}

ssize_t PagedBuffer::ReadSocket(int fd, size_t maxBytes)
{
    char* at = reserve(maxBytes);
    // Room is reserved before recv, and nothing is committed on 0 or -1, so the content is
    // unchanged then.
    ssize_t got = ::recv(fd, at, maxBytes, 0);
    if (got > 0)
        commit(static_cast<size_t>(got));
    return got;
}

bool PagedBuffer::TakeLine(std::string_view& line)
{
    const char* begin = data();
    const void* lf = std::memchr(begin, '\n', size());
    if (!lf)
        return false;
    size_t length = static_cast<size_t>(static_cast<const char*>(lf) - begin);
    consume(length + 1);
    // A CR is dropped only when it directly precedes the LF: "a\r\n" gives "a".
    if (length > 0 && begin[length - 1] == '\r')
        --length;
    // consume() may reset the positions but never moves the bytes.
    line = std::string_view(begin, length);
    return true;
}

ssize_t PagedBuffer::ReadFile(int fd, size_t n)
{
    char* at = reserve(n);
    ssize_t got = ::read(fd, at, n);
    if (got > 0)
        commit(static_cast<size_t>(got));
    return got;
}

bool PagedBuffer::WriteFileAndClean(int fd, size_t n)
{
    if (n > size())
        n = size();
    size_t done = 0;
    // Partial writes are retried. The loop stops at the first error or zero-byte write, and only
    // what was written is consumed, so unsent bytes stay at the front.
    while (done < n) {
        ssize_t wrote = ::write(fd, data() + done, n - done);
        if (wrote <= 0)
            break;
        done += static_cast<size_t>(wrote);
    }
    consume(done);
    return done == n;
}

bool PagedBuffer::uudecode()
{
    // Decoding into a separate string keeps the content intact when decoding fails; the appended
    // zero byte counts in size().
    std::string decoded;
    if (!Base64Decode(view(), decoded))
        return false;
    clear();
    append(decoded);
    append('\0');
    return true;
}
