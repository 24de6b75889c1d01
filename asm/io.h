// The assembler's byte streams: the shared buffered reader and writer, set
// up on a file descriptor or on a string. The source input is read through
// InputStream; the code (standard output) and the messages (standard error)
// are written through OutputStream. Tests point them at strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "stream/output_file.h"
#include "stream/stream.h"

namespace pixasm {

// Appends everything written to a string the caller owns.
class AppendToString final : public pixstream::ByteOutput {
 public:
  explicit AppendToString(std::string* text) : text_(text) {}
  bool write_all(const char* data, size_t size) override {
    text_->append(data, size);
    return true;
  }

 private:
  std::string* text_;
};

// The ends a stream may be set up on. A base of the streams, so that it is
// made before the buffered reader or writer and outlives it.
struct StreamEnds {
  pixstream::FdInput fd_input{-1};
  pixstream::MemoryInput memory_input{std::string_view()};
  pixstream::FdOutput fd_output{-1};
  AppendToString string_output{nullptr};
};

// The source input. A 0x1A byte (Ctrl-Z) is the reader's to stop at.
class InputStream : private StreamEnds, public pixstream::BufferedReader {
 public:
  explicit InputStream(int fd) {
    fd_input = pixstream::FdInput(fd);
    attach(&fd_input);
  }
  // The text itself is the buffer: it must outlive the reading.
  explicit InputStream(std::string_view text) { attach_text(text); }
  // The bytes of a source the caller owns (and keeps while reading).
  explicit InputStream(pixstream::ByteInput* source) { attach(source); }
  // The text handed out at most `chunk` bytes at a time, as a pipe may.
  InputStream(std::string_view text, size_t chunk) {
    memory_input = pixstream::MemoryInput(text, chunk);
    attach(&memory_input);
  }
  // The file the input is read from (none for a text).
  pixstream::FileId file() const { return pixstream::file_id(fd_input.fd()); }
  // The errno of a failed read (which ended the input), or 0.
  int read_error() const { return fd_input.error(); }
};

// A buffered writer on a file descriptor or appending to a string. Write
// failures are remembered and reported by flush() and failed().
class OutputStream : private StreamEnds, public pixstream::BufferedWriter {
 public:
  explicit OutputStream(int fd) : StreamEnds{.fd_output = pixstream::FdOutput(fd)}, BufferedWriter(fd_output) {}
  explicit OutputStream(std::string* sink)
      : StreamEnds{.string_output = AppendToString(sink)}, BufferedWriter(string_output) {}
};

}  // namespace pixasm
