// PagedBuffer: a byte queue with a read and a write position, used for
// socket input and output and for file chunks. Bytes between the positions
// are the content; reserve/commit add at the end, consume drops at the front.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string_view>

class PagedBuffer {
public:
    explicit PagedBuffer(size_t initialSize = 6000);

    const char* data() const { return store_.get() + readPos_; }
    size_t size() const { return writePos_ - readPos_; }
    bool empty() const { return readPos_ == writePos_; }
    std::string_view view() const { return {data(), size()}; }
    // Room at the end without growing.
    size_t room() const { return capacity_ - writePos_; }
    size_t capacity() const { return capacity_; }

    // Makes room for at least n more bytes and returns where they go.
    char* reserve(size_t n);
    void commit(size_t n) { writePos_ += n; }
    void consume(size_t n);
    void append(std::string_view bytes);
    void append(char c) { append(std::string_view(&c, 1)); }
    void clear() { readPos_ = writePos_ = 0; }
    // Moves the unread bytes to the front, dropping what was read.
    void Compact();
    // Drops the last n bytes.
    void cutback(size_t n);
    void SetCapacity(size_t n);

    // Appends what the socket holds, at most maxBytes. Returns the count,
    // 0 at end of stream, -1 on error (errno set; EAGAIN when nothing waits).
    ssize_t ReadSocket(int fd, size_t maxBytes);
    // The next whole line without its line end (LF, or CR LF), consumed.
    // False when no whole line is buffered. The view stays valid until the
    // buffer is next changed.
    bool TakeLine(std::string_view& line);
    // Appends up to n bytes read from fd: the count, 0 at end, -1 on error.
    ssize_t ReadFile(int fd, size_t n);
    // Writes the first n bytes to fd and drops them; false on a short write.
    bool WriteFileAndClean(int fd, size_t n);
    // Replaces the content by its Base64 decoding followed by a zero byte.
    // False (content unchanged) when it is not Base64.
    bool uudecode();

private:
    std::unique_ptr<char[]> store_;
    size_t capacity_ = 0;
    size_t readPos_ = 0;
    size_t writePos_ = 0;
};
