// A streaming XML writer for the SVG back end: elements go out as they are
// written, through a fixed buffer, so that a drawing of any size costs the
// same memory. Attribute values are numbers, fixed names and path data; any
// text that is written is escaped, so the document is always well formed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "stream/stream.h"

namespace render::svg {

// Decimal text of numbers, written straight into a sink.
void write_integer(pixstream::BufferedWriter& out, int64_t value);
// At most three decimals, trailing zeros dropped: 8.192, 2.5, 6144, -0.125.
// Not-a-number and infinities are written as 0 so the text stays a number.
void write_decimal(pixstream::BufferedWriter& out, double value);

class XmlWriter {
 public:
  explicit XmlWriter(pixstream::BufferedWriter& out) : out_(out) {}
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
  pixstream::BufferedWriter& sink() { return out_; }

  // Ends the element opened last: "/>" when it has no content, else its end tag.
  void close();
  // Escaped character data inside the current element.
  void text(std::string_view text);
  void comment(std::string_view text);
  void newline() {
    finish_start_tag();
    out_.put('\n');
  }

 private:
  static constexpr int kMaxDepth = 32;

  void finish_start_tag();
  void escaped(std::string_view text);

  pixstream::BufferedWriter& out_;
  std::array<std::string_view, kMaxDepth> names_{};
  int depth_ = 0;
  bool start_tag_open_ = false;
};

}  // namespace render::svg
