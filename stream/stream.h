// Byte streams shared by the programs: sources and sinks of bytes over file
// descriptors and memory, a buffered reader that hands out bytes one at a
// time or a buffer at a time, and a buffered writer that remembers a failed
// write. The programs point them at file descriptors; tests point them at
// strings. Sources and sinks move large blocks: nothing behind a virtual
// call runs once per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <memory>
#include <string_view>

namespace pixstream {

// A source of bytes. read_some fills up to `capacity` bytes and answers how
// many it gave; 0 means the end of the input, which a read error also ends:
// error() then answers its errno (0 while no read has failed).
class ByteInput {
 public:
  virtual ~ByteInput() = default;
  virtual size_t read_some(uint8_t* buffer, size_t capacity) = 0;
  virtual int error() const { return 0; }
};

// A sink of bytes. write_all answers false when the bytes could not all be
// written.
class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  virtual bool write_all(const char* data, size_t size) = 0;
};

// Reads a file descriptor it does not own; an interrupted read is repeated.
// A closed descriptor, a directory or an I/O error ends the input with
// error() set.
class FdInput final : public ByteInput {
 public:
  explicit FdInput(int fd) : fd_(fd) {}
  size_t read_some(uint8_t* buffer, size_t capacity) override;
  int error() const override { return error_; }
  int fd() const { return fd_; }

 private:
  int fd_;
  int error_ = 0;
};

// Writes to a file descriptor it does not own; a short or interrupted write
// is continued.
class FdOutput final : public ByteOutput {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}
  bool write_all(const char* data, size_t size) override;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Writes to a C stream it does not own (a program run in memory writes its
// standard output to one); a short write fails.
class FileOutput final : public ByteOutput {
 public:
  explicit FileOutput(std::FILE* file) : file_(file) {}
  bool write_all(const char* data, size_t size) override;

 private:
  std::FILE* file_;
};

// Bytes held in memory (not copied: they must outlive the input), handed out
// at most `chunk` at a time, so that tests can imitate a pipe that delivers
// a few bytes per read.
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

// Collects everything written in `text`.
class StringOutput final : public ByteOutput {
 public:
  bool write_all(const char* data, size_t size) override {
    text.append(data, size);
    return true;
  }
  std::string text;
};

// Buffered reader. next() answers a byte 0-255, or -1 at the end of the
// input, and keeps answering -1 once the end has been seen. A scanner may
// instead work on the buffered bytes in place (ahead, ahead_size, skip, or
// buffered to refill first).
class BufferedReader {
 public:
  static constexpr size_t kBufferSize = 64 * 1024;

  BufferedReader();
  ~BufferedReader();
  BufferedReader(const BufferedReader&) = delete;
  BufferedReader& operator=(const BufferedReader&) = delete;

  // Starts reading `input` from its current position; the buffer is emptied.
  // A null input is an input at its end.
  void attach(ByteInput* input);
  // Starts reading `text`, which is then the buffer itself: nothing is
  // copied, and the text must outlive the reading.
  void attach_text(std::string_view text);

  int next() {
    if (pos_ < len_) return data_[pos_++];
    return refill_and_next();
  }

  // The bytes read from the input and not yet taken, without refilling;
  // skip(n) takes n of them (n <= ahead_size()).
  const uint8_t* ahead() const { return data_ + pos_; }
  size_t ahead_size() const { return len_ - pos_; }
  void skip(size_t n) { pos_ += n; }
  // The bytes not yet taken, refilled first when none are left; empty at the
  // end of the input.
  std::span<const uint8_t> buffered() {
    if (pos_ == len_ && !fill()) return {};
    return {data_ + pos_, len_ - pos_};
  }

  // The input ends here: what is buffered and everything after it are
  // dropped, and next() answers -1 from now on (for a reader that takes a
  // byte as the end of its input).
  void end_here() {
    ended_ = true;
    pos_ = len_;
  }
  // Counts the fills of the buffer: the buffered bytes stay where they are
  // between two.
  uint64_t fills() const { return fills_; }

 private:
  // Refills the empty buffer; false at the end of the input.
  bool fill();
  [[gnu::noinline]] int refill_and_next();

  ByteInput* input_ = nullptr;
  uint8_t* buffer_;       // kBufferSize bytes, owned
  const uint8_t* data_;   // buffer_, or an attached text
  size_t pos_ = 0;
  size_t len_ = 0;
  bool ended_ = true;
  bool text_pending_ = false;  // an attached text not yet handed out
  std::string_view text_;
  uint64_t fills_ = 0;
};

// Buffered writer on a sink. A failed write is remembered: flush() and
// failed() report it, and after it nothing more is handed to the sink.
// A writer that composes text in place may reach the buffer directly
// (room, end, commit): kSlack bytes after the buffer's end may be written
// with fixed-size block copies and are never handed to the sink unless
// committed within the buffer.
class OutputFile;

class BufferedWriter {
 public:
  static constexpr size_t kBufferSize = 64 * 1024;
  static constexpr size_t kSlack = 64;

  explicit BufferedWriter(ByteOutput& sink);
  // Writes out what is buffered, and puts a file opened by reopen in place
  // (finish(true)).
  ~BufferedWriter();
  BufferedWriter(const BufferedWriter&) = delete;
  BufferedWriter& operator=(const BufferedWriter&) = delete;

  void put(uint8_t b) {
    if (len_ == kBufferSize) flush();
    buffer_[len_++] = static_cast<char>(b);
  }
  void write(const void* data, size_t n);
  void write(std::string_view s) { write(s.data(), s.size()); }
  // printf-style formatted text, of any length.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Writes out what is buffered, then writes from now on to the named file,
  // through an OutputFile: the file is replaced when the writer finishes
  // (a file opened before is finished with keep = true first). False with
  // errno set when the file cannot be opened; the writer then stays on its
  // sink.
  bool reopen(const char* path);
  // Writes out what is buffered; then a file opened by reopen replaces its
  // target when `keep` is true and nothing failed, and is dropped (the old
  // file stays as it was) otherwise. False once any write has failed.
  bool finish(bool keep);
  // Bytes handed to the file opened by reopen, or 0.
  uint64_t file_bytes() const;

  // Hands the buffer to the sink. False once any write has failed.
  bool flush();
  bool failed() const { return failed_; }
  // Bytes written so far, the buffered ones included.
  uint64_t written() const { return handed_ + len_; }

  // Direct access: the free bytes of the buffer, where they begin, and the
  // committing of bytes written there (new_end between end() and
  // end() + room()).
  size_t room() const { return kBufferSize - len_; }
  char* end() { return buffer_ + len_; }
  char* limit() { return buffer_ + kBufferSize; }
  void commit(char* new_end) { len_ = static_cast<size_t>(new_end - buffer_); }

 private:
  ByteOutput* sink_;
  std::unique_ptr<OutputFile> file_;  // the sink after reopen
  char* buffer_;       // kBufferSize + kSlack bytes
  size_t len_ = 0;
  uint64_t handed_ = 0;
  bool failed_ = false;
};

}  // namespace pixstream
