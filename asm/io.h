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
    if (ended_) return -1;
    if (pos_ == len_ && !fill()) return end();
    uint8_t b = data()[pos_++];
    if (b == 0x1A) return end();
    return b;
  }

  // Bulk access for a reader that scans the buffer itself: the buffered
  // bytes not yet taken, refilled when none are left; empty at the end of
  // the input. A 0x1A byte among them is the caller's to stop at: it takes
  // the bytes up to and including it and calls end_here().
  std::span<const uint8_t> buffered() {
    if (ended_) return {};
    if (pos_ == len_ && !fill()) {
      end();
      return {};
    }
    return {data() + pos_, len_ - pos_};
  }
  void take(size_t n) { pos_ += n; }
  void end_here() { ended_ = true; }

 private:
  int end() { ended_ = true; return -1; }
  bool fill();
  const uint8_t* data() const {
    return fd_ >= 0 ? buffer_ : reinterpret_cast<const uint8_t*>(text_.data());
  }

  int fd_;
  std::string_view text_;
  bool text_taken_ = false;
  bool ended_ = false;
  size_t pos_ = 0;
  size_t len_ = 0;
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
