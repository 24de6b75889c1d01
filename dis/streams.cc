// File-descriptor and memory streams, and the buffered byte reader.
#include "dis/streams.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pixdis {

size_t FdInput::read_some(uint8_t* buffer, size_t capacity) {
  for (;;) {
    ssize_t n = ::read(fd_, buffer, capacity);
    if (n >= 0) return static_cast<size_t>(n);
    // EINTR means a signal came before any byte was read, not the end of the input, so the read is
    // retried.
    if (errno != EINTR) return 0;  // EISDIR, EIO, ...: the input ends here
  }
}

bool FdOutput::write_all(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A 0 here makes no progress, and retrying could loop forever.
    if (n == 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

size_t MemoryInput::read_some(uint8_t* buffer, size_t capacity) {
  // With 10 bytes, a chunk of 4 and ample capacity, successive calls give 4, 4, 2, then 0.
  size_t n = std::min({capacity, chunk_, data_.size() - pos_});
  if (n > 0) std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

ByteReader::ByteReader() : buffer_(new uint8_t[kBufferSize]) {}

ByteReader::~ByteReader() { delete[] buffer_; }

void ByteReader::attach(ByteInput* input) {
  input_ = input;
  pos_ = len_ = 0;
  // A null input starts out ended, so refill() never dereferences it.
  ended_ = input == nullptr;
}

int ByteReader::refill() {
  if (ended_) return -1;
  len_ = input_->read_some(buffer_, kBufferSize);
  pos_ = 0;
  // pos_ and len_ are now both 0, so next() keeps calling refill(), where ended_ prevents another
  // read.
  if (len_ == 0) {
    ended_ = true;
    return -1;
  }
  return buffer_[pos_++];
}

}  // namespace pixdis
