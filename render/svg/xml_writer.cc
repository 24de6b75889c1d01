/*
 * Writes XML straight into a buffered sink, with numbers as plain decimal text and strings
 * escaped. open leaves the start tag unfinished so that attributes can follow; the next child,
 * text, comment or close finishes it, so attributes must come before content. Element names are
 * stacked as views for the end tags, and must therefore stay alive until their element is closed.
 */
#include "render/svg/xml_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace render::svg {

void write_integer(pixstream::BufferedWriter& out, int64_t value) {
  // An int64_t needs at most 20 characters with its sign, so the conversion cannot run out of
  // room.
  char text[24];
  auto result = std::to_chars(text, text + sizeof text, value);
  out.write(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
}

void write_decimal(pixstream::BufferedWriter& out, double value) {
  if (!std::isfinite(value)) value = 0;
  // Thousandths as an integer, so the text never has an exponent.
  double scaled = std::round(value * 1000.0);
  // Keeps the cast below within the range of int64_t; a larger magnitude is written as 0.
  if (scaled > 9.0e15 || scaled < -9.0e15) scaled = 0;
  int64_t milli = static_cast<int64_t>(scaled);
  // The sign goes out by itself because -125 / 1000 is 0 and would lose it: -0.125 is written as
  // "-", "0" and ".125".
  if (milli < 0) {
    out.put('-');
    milli = -milli;
  }
  write_integer(out, milli / 1000);
  int64_t fraction = milli % 1000;
  if (fraction == 0) return;
  char digits[4] = {'.', static_cast<char>('0' + fraction / 100), static_cast<char>('0' + fraction / 10 % 10),
                    static_cast<char>('0' + fraction % 10)};
  // The fraction is not 0 here, so the trimming stops at a digit: 2.5 gives ".500", cut to ".5".
  std::size_t length = 4;
  while (digits[length - 1] == '0') --length;
  out.write(std::string_view(digits, length));
}

void XmlWriter::finish_start_tag() {
  if (start_tag_open_) {
    out_.put('>');
    start_tag_open_ = false;
  }
}

void XmlWriter::open(std::string_view name) {
  finish_start_tag();
  out_.put('<');
  out_.write(name);
  start_tag_open_ = true;
  if (depth_ < kMaxDepth) names_[static_cast<std::size_t>(depth_)] = name;
  ++depth_;
}

void XmlWriter::attribute(std::string_view name, std::string_view value) {
  begin_attribute(name);
  escaped(value);
  end_attribute();
}

void XmlWriter::attribute(std::string_view name, int64_t value) {
  begin_attribute(name);
  write_integer(out_, value);
  end_attribute();
}

void XmlWriter::attribute_decimal(std::string_view name, double value) {
  begin_attribute(name);
  write_decimal(out_, value);
  end_attribute();
}

void XmlWriter::begin_attribute(std::string_view name) {
  out_.put(' ');
  out_.write(name);
  out_.write("=\"");
}

void XmlWriter::close() {
  if (depth_ == 0) return;
  --depth_;
  if (start_tag_open_) {
    out_.write("/>");
    start_tag_open_ = false;
    return;
  }
  out_.write("</");
  if (depth_ < kMaxDepth) out_.write(names_[static_cast<std::size_t>(depth_)]);
  out_.put('>');
}

void XmlWriter::text(std::string_view text) {
  finish_start_tag();
  escaped(text);
}

void XmlWriter::comment(std::string_view text) {
  finish_start_tag();
  out_.write("<!-- ");
  // "--" may not appear inside a comment; anything unsafe becomes a blank.
  char last = ' ';
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    // Compared with the character last shown, not last read, so "---" becomes "- -".
    char shown = (u < 0x20 || u >= 0x7F || (c == '-' && last == '-')) ? ' ' : c;
    out_.put(shown);
    last = shown;
  }
  out_.write(" -->");
}

void XmlWriter::escaped(std::string_view text) {
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '&': out_.write("&amp;"); break;
      case '<': out_.write("&lt;"); break;
      case '>': out_.write("&gt;"); break;
      case '"': out_.write("&quot;"); break;
      case '\'': out_.write("&apos;"); break;
      default:
        // Control characters are not allowed in XML 1.0 at all, and bytes
        // above 0x7F need not be UTF-8: neither is written.
        if (u >= 0x20 && u < 0x7F) out_.put(c);
        else if (c == '\n' || c == '\t') out_.put(c);
        else out_.put('?');
        break;
    }
  }
}

}  // namespace render::svg
