// A streaming XML writer for the SVG back end: elements go out as they are
// written, through a fixed buffer, so that a drawing of any size costs the
// same memory. Attribute values are numbers, fixed names and path data; any
// text that is written is escaped, so the document is always well formed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string_view>

namespace render::svg {

// Where the bytes go: a C stream or a C++ stream. Write errors are sticky.
class OutputSink {
 public:
  explicit OutputSink(std::FILE* file) : file_(file) {}
  explicit OutputSink(std::ostream& stream) : stream_(&stream) {}
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;
  ~OutputSink() { flush(); }

  void put(char c) {
    if (used_ == buffer_.size()) drain();
    buffer_[used_++] = c;
  }
  void write(std::string_view text);
  // Writes out what is buffered and flushes the stream; false once any write failed.
  bool flush();
  bool ok() const { return ok_; }
  // Bytes written so far, buffered ones included.
  uint64_t written() const { return drained_ + used_; }

 private:
  void drain();

  std::FILE* file_ = nullptr;
  std::ostream* stream_ = nullptr;
  std::array<char, 1 << 16> buffer_{};
  std::size_t used_ = 0;
  uint64_t drained_ = 0;
  bool ok_ = true;
};

// Decimal text of numbers, written straight into a sink.
void write_integer(OutputSink& out, int64_t value);
// At most three decimals, trailing zeros dropped: 8.192, 2.5, 6144, -0.125.
// Not-a-number and infinities are written as 0 so the text stays a number.
void write_decimal(OutputSink& out, double value);

class XmlWriter {
 public:
  explicit XmlWriter(OutputSink& out) : out_(out) {}
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;

  void declaration() { out_.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"); }

  // <name ... ; attributes follow until the element is ended or gets content.
  void open(std::string_view name);
  void attribute(std::string_view name, std::string_view value);
  void attribute(std::string_view name, int64_t value);
  void attribute(std::string_view name, int value) { attribute(name, static_cast<int64_t>(value)); }
  void attribute_decimal(std::string_view name, double value);
  // An attribute written piece by piece (path data): begin, write through
  // sink(), end. Only numbers and the writer's own ASCII may go to sink().
  void begin_attribute(std::string_view name);
  void end_attribute() { out_.put('"'); }
  OutputSink& sink() { return out_; }

  // Ends the element opened last: "/>" when it has no content, else its end tag.
  void close();
  // Escaped character data inside the current element.
  void text(std::string_view text);
  void comment(std::string_view text);
  void newline() {
    finish_start_tag();
    out_.put('\n');
  }

  int depth() const { return depth_; }

 private:
  static constexpr int kMaxDepth = 32;

  void finish_start_tag();
  void escaped(std::string_view text);

  OutputSink& out_;
  std::array<std::string_view, kMaxDepth> names_{};
  int depth_ = 0;
  bool start_tag_open_ = false;
};

}  // namespace render::svg
