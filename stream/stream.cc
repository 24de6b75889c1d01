// File-descriptor and memory streams, the buffered reader and the buffered
// writer.
#include "stream/stream.h"

#include "stream/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace pixstream {

size_t FdInput::read_some(uint8_t* buffer, size_t capacity) {
  for (;;) {
    // A count below capacity is passed on as it is; only 0 ends the input, so a pipe that delivers
    // a few bytes does not look finished.
    ssize_t n = ::read(fd_, buffer, capacity);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) {
      error_ = errno;  // EBADF, EISDIR, EIO, ...: the input ends here
      return 0;
    }
  }
}

bool FdOutput::write_all(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Without this, a write that takes nothing and reports no error would loop forever.
    if (n == 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool FileOutput::write_all(const char* data, size_t size) {
  return size == 0 || std::fwrite(data, 1, size, file_) == size;
}

size_t MemoryInput::read_some(uint8_t* buffer, size_t capacity) {
  // With 5 bytes and a chunk of 2, successive calls give 2, 2, 1 and then 0, the end.
  size_t n = std::min({capacity, chunk_, data_.size() - pos_});
  if (n > 0) std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

// ---------------------------------------------------------------------------

BufferedReader::BufferedReader() : buffer_(new uint8_t[kBufferSize]), data_(buffer_) {}

BufferedReader::~BufferedReader() { delete[] buffer_; }

void BufferedReader::attach(ByteInput* input) {
  input_ = input;
  // An attached text leaves data_ pointing into that text, so it must point back at the owned
  // buffer before the next fill reads into it.
  data_ = buffer_;
  pos_ = len_ = 0;
  ended_ = input == nullptr;
  text_pending_ = false;
  text_ = {};
}

void BufferedReader::attach_text(std::string_view text) {
  attach(nullptr);
  // attach(nullptr) has just marked the input as ended; unless this is cleared, fill() would
  // return before looking at the text.
  ended_ = false;
  text_pending_ = true;
  text_ = text;
}

bool BufferedReader::fill() {
  if (ended_) return false;
  if (text_pending_) {
    // The text is handed out whole, once: the next fill finds neither a pending text nor an input
    // and ends. An empty text ends at the first fill.
    text_pending_ = false;
    if (!text_.empty()) {
      ++fills_;
      data_ = reinterpret_cast<const uint8_t*>(text_.data());
      pos_ = 0;
      len_ = text_.size();
      return true;
    }
  } else if (input_ != nullptr) {
    len_ = input_->read_some(buffer_, kBufferSize);
    pos_ = 0;
    if (len_ > 0) {
      ++fills_;
      return true;
    }
  }
  ended_ = true;
  pos_ = len_ = 0;
  return false;
}

int BufferedReader::refill_and_next() {
  if (!fill()) return -1;
  return data_[pos_++];
}

// ---------------------------------------------------------------------------

BufferedWriter::BufferedWriter(ByteOutput& sink) : sink_(&sink), buffer_(new char[kBufferSize + kSlack]) {}

BufferedWriter::~BufferedWriter() {
  finish(true);
  delete[] buffer_;
}

void BufferedWriter::write(const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    // A full buffer is flushed only when more bytes come. From an empty buffer, 70000 bytes copy
    // 65536, flush, then leave 4464 buffered.
    if (len_ == kBufferSize) flush();
    size_t k = std::min(n, kBufferSize - len_);
    std::memcpy(buffer_ + len_, p, k);
    len_ += k;
    p += k;
    n -= k;
  }
}

void BufferedWriter::print(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  // The count leaves out the terminating NUL, so 1023 characters fit here and 1024 take the longer
  // path.
  if (static_cast<size_t>(n) < sizeof text) {
    write(text, static_cast<size_t>(n));
    return;
  }
  // Longer than the scratch buffer: formatted again at its own size.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  // The first pass used up the argument list, so it is started again.
  va_start(args, format);
  std::vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  write(big.data(), static_cast<size_t>(n));
}

bool BufferedWriter::flush() {
  if (len_ > 0 && !failed_ && !sink_->write_all(buffer_, len_)) failed_ = true;
  // The count grows and the buffer empties even after a failure, so put() and write() find room
  // again and written() counts bytes the sink never took.
  handed_ += len_;
  len_ = 0;
  return !failed_;
}

bool BufferedWriter::reopen(const char* path) {
  if (path == nullptr) {
    errno = ENOENT;
    return false;
  }
  // What is buffered belongs to the old sink.
  flush();
  // The new file is opened before the old one is let go, so a failed open leaves sink_ and file_
  // unchanged.
  auto next = std::make_unique<OutputFile>();
  if (!next->open(path)) return false;
  const int saved = errno;
  // This must come before the move below, which destroys the old OutputFile, and an uncommitted
  // one is discarded.
  if (file_ && !file_->commit()) failed_ = true;
  file_ = std::move(next);
  sink_ = file_.get();
  errno = saved;
  return true;
}

bool BufferedWriter::finish(bool keep) {
  flush();
  // Once the file is closed this does nothing, so the destructor's finish(true) can follow an
  // explicit finish.
  if (file_ && file_->is_open()) {
    if (keep && !failed_) {
      if (!file_->commit()) failed_ = true;
    } else {
      file_->discard();
    }
  }
  return !failed_;
}

uint64_t BufferedWriter::file_bytes() const { return file_ ? file_->written() : 0; }

}  // namespace pixstream
