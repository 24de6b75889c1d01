/*
 * Buffers bytes between the assembler and a descriptor or string. Reading exposes a window from
 * cur_ to lim_, which fill() replaces with one read() or, once only, the whole string uncopied.
 * Writing collects in buffer_ until drain() passes it on. A failed descriptor write sets failed_,
 * which surfaces through flush().
 */
#include "asm/io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace pixasm {

bool InputStream::fill() {
  if (ended_) return false;
  if (fd_ < 0) {
    if (text_taken_ || text_.empty()) {
      end();
      return false;
    }
    text_taken_ = true;
    ++fills_;
    cur_ = reinterpret_cast<const uint8_t*>(text_.data());
    lim_ = cur_ + text_.size();
    return true;
  }
  for (;;) {
    ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
    if (n > 0) {
      // buffer_ is reused at the same address, so SourceReader compares this count to notice that
      // its classified block is stale.
      ++fills_;
      cur_ = buffer_;
      lim_ = buffer_ + n;
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes and any error except EINTR both end the input.
    end();
    return false;
  }
}

OutputStream::~OutputStream() {
  flush();
  if (own_fd_) ::close(fd_);
}

void OutputStream::write(const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    if (len_ == sizeof buffer_) drain();
    size_t room = sizeof buffer_ - len_;
    size_t k = n < room ? n : room;
    for (size_t i = 0; i < k; ++i) buffer_[len_ + i] = p[i];
    len_ += k;
    p += k;
    n -= k;
  }
}

void OutputStream::print(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof text) {
    write(text, static_cast<size_t>(n));
    return;
  }
  // Longer than the scratch buffer (a long word in a message): format again
  // into a string of the right size.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  // The first vsnprintf consumed args, so it must be restarted.
  va_start(args, format);
  std::vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  write(big.data(), static_cast<size_t>(n));
}

void OutputStream::drain() {
  if (len_ == 0) return;
  if (sink_ != nullptr) {
    sink_->append(reinterpret_cast<const char*>(buffer_), len_);
    len_ = 0;
    return;
  }
  size_t done = 0;
  while (done < len_ && !failed_) {
    ssize_t n = ::write(fd_, buffer_ + done, len_ - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      failed_ = true;
    }
  }
  // Reset even after a failure, dropping unsent bytes; otherwise write() would find no room and
  // loop forever.
  len_ = 0;
}

bool OutputStream::flush() {
  drain();
  return !failed_;
}

bool OutputStream::reopen(const char* path) {
  if (path == nullptr) return false;
  // What is buffered belongs to the old file, and must be out before the
  // new one is emptied: both may be the same file.
  drain();
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return false;
  // Closed only once the new file is open, so a failed open leaves the old destination in use.
  if (own_fd_ && ::close(fd_) != 0) failed_ = true;
  fd_ = fd;
  sink_ = nullptr;
  own_fd_ = true;
  return true;
}

}  // namespace pixasm
