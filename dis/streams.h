// Byte streams of the disassembler. The program points them at file
// descriptors; tests point them at strings. Reading and writing are done in
// large blocks: nothing here is called once per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pixdis {

// A source of bytes. read_some fills up to `capacity` bytes and answers how
// many it gave; 0 means the end of the input (a read error counts as the end).
class ByteInput {
 public:
  virtual ~ByteInput() = default;
  virtual size_t read_some(uint8_t* buffer, size_t capacity) = 0;
};

// A sink of bytes. write_all answers false when the bytes could not all be
// written.
class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  virtual bool write_all(const char* data, size_t size) = 0;
};

class FdInput final : public ByteInput {
 public:
  explicit FdInput(int fd) : fd_(fd) {}
  size_t read_some(uint8_t* buffer, size_t capacity) override;

 private:
  int fd_;
};

class FdOutput final : public ByteOutput {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}
  bool write_all(const char* data, size_t size) override;

 private:
  int fd_;
};

// Bytes held in memory, handed out at most `chunk` at a time (so that tests
// can imitate a pipe that delivers a few bytes per read).
class MemoryInput final : public ByteInput {
 public:
  explicit MemoryInput(std::string_view data, size_t chunk = SIZE_MAX)
      : data_(data), chunk_(chunk == 0 ? 1 : chunk) {}
  size_t read_some(uint8_t* buffer, size_t capacity) override;

 private:
  std::string_view data_;
  size_t chunk_;
  size_t pos_ = 0;
};

class StringOutput final : public ByteOutput {
 public:
  bool write_all(const char* data, size_t size) override {
    text.append(data, size);
    return true;
  }
  std::string text;
};

// Buffered reader over a ByteInput: next() answers a byte 0-255, or -1 at the
// end of the input, and keeps answering -1 once the end has been seen.
class ByteReader {
 public:
  static constexpr size_t kBufferSize = 64 * 1024;

  ByteReader();
  ~ByteReader();
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  // Starts reading `input` from its current position; the buffer is emptied.
  void attach(ByteInput* input);

  int next() {
    if (pos_ < len_) return buffer_[pos_++];
    return refill();
  }

  // The bytes read from the input and not yet taken by next(), for a caller
  // that scans them in place; skip(n) takes n of them.
  const uint8_t* ahead() const { return buffer_ + pos_; }
  size_t ahead_size() const { return len_ - pos_; }
  void skip(size_t n) { pos_ += n; }

 private:
  [[gnu::noinline]] int refill();

  ByteInput* input_ = nullptr;
  uint8_t* buffer_;
  size_t pos_ = 0;
  size_t len_ = 0;
  bool ended_ = true;
};

}  // namespace pixdis
