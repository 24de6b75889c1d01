// Buffered byte streams of the assembler: the source input and the two
// output streams (code/standard output and standard error). Tests point them
// at strings instead of file descriptors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pixasm {

// Reads bytes from a file descriptor or from a fixed string. A 0x1A byte
// (Ctrl-Z) ends the input, as it ends a DOS text stream.
class InputStream {
 public:
  explicit InputStream(int fd) : fd_(fd) {}
  explicit InputStream(std::string_view text) : fd_(-1), text_(text) {}
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // The next byte, or -1 at the end of the input.
  int get() {
    if (cur_ == lim_ && !fill()) return -1;
    const uint8_t b = *cur_++;
    if (b == 0x1A) return end();
    return b;
  }

  // Bulk access for a reader that scans the buffer itself: the buffered
  // bytes not yet taken, refilled when none are left; empty at the end of
  // the input. A 0x1A byte among them is the caller's to stop at: it takes
  // the bytes up to and including it and calls end_here().
  std::span<const uint8_t> buffered() {
    if (cur_ == lim_ && !fill()) return {};
    return {cur_, static_cast<size_t>(lim_ - cur_)};
  }
  // The buffered bytes not yet taken, without refilling.
  const uint8_t* cursor() const { return cur_; }
  size_t available() const { return static_cast<size_t>(lim_ - cur_); }
  void take(size_t n) { cur_ += n; }
  void end_here() { end(); }
  // Counts the refills: the buffered bytes stay as they are between two.
  uint64_t fills() const { return fills_; }

 private:
  int end() {
    ended_ = true;
    cur_ = lim_;
    return -1;
  }
  // Refills the empty buffer; false at the end of the input.
  bool fill();

  int fd_;
  std::string_view text_;
  bool text_taken_ = false;
  bool ended_ = false;
  uint64_t fills_ = 0;
  const uint8_t* cur_ = nullptr;  // the next byte
  const uint8_t* lim_ = nullptr;  // the end of the buffered bytes
  uint8_t buffer_[64 * 1024];
};

// Buffered writer on a file descriptor or a string. Write failures are
// remembered and reported by flush() and failed().
class OutputStream {
 public:
  explicit OutputStream(int fd) : fd_(fd) {}
  explicit OutputStream(std::string* sink) : fd_(-1), sink_(sink) {}
  ~OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  void put(uint8_t b) {
    if (len_ == sizeof buffer_) drain();
    buffer_[len_++] = b;
  }
  void write(const void* data, size_t n);
  void write(std::string_view s) { write(s.data(), s.size()); }
  // printf-style formatted text.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Flushes, then writes from now on to the named file (created or
  // emptied, binary). False when the file cannot be opened; the stream then
  // stays where it was.
  bool reopen(const char* path);

  // Writes out the buffer. False when any write so far has failed.
  bool flush();
  bool failed() const { return failed_; }

 private:
  void drain();

  int fd_;
  std::string* sink_ = nullptr;
  bool own_fd_ = false;
  bool failed_ = false;
  size_t len_ = 0;
  uint8_t buffer_[64 * 1024];
};

}  // namespace pixasm
