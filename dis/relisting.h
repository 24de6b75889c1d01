// The listing meant to be assembled again ("-r"): every statement of the
// listing is checked by assembling it in process, with the assembler's own
// statements, encoder and code-set manager, from the terminal state that the
// code listed so far has left; a statement that does not give back exactly
// its bytes is listed again in lines that do (the shifts and designations
// where they stand, the controls by name, operands with all their digits,
// characters of a named set, raw bytes). The result reads back with
// "pixasm -Ignorecase" to the very bytes listed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dis/listing_options.h"
#include "terminal/terminal.h"

namespace pixasm {
struct Settings;
class OutputStream;
}

namespace pixdis {

// An assembler state kept in step with the code listed so far: its terminal
// model and settings. take() assembles a piece of source from that state.
class LineChecker {
 public:
  LineChecker();
  ~LineChecker();
  LineChecker(const LineChecker&) = delete;
  LineChecker& operator=(const LineChecker&) = delete;

  // Whether `source` assembles (with -Ignorecase) to exactly `code`, with no
  // message and status 0. If it does, the state moves on past it.
  bool take(std::string_view source, std::string_view code);

  const pixterm::TerminalModel& terminal() const { return model_; }
  bool eight_bit() const;

 private:
  std::unique_ptr<pixasm::Settings> settings_;
  pixterm::TerminalModel model_;
  std::string out_text_;
  std::string err_text_;
  std::unique_ptr<pixasm::OutputStream> out_;  // into out_text_
  std::unique_ptr<pixasm::OutputStream> err_;  // into err_text_
};

class Relister {
 public:
  explicit Relister(const ListingOptions& options);
  ~Relister();
  Relister(const Relister&) = delete;
  Relister& operator=(const Relister&) = delete;

  // The lines (each ended by CR LF) that list `code`, one whole input
  // already cut at its first 0x1A unless 0x1A is data, and that assemble to
  // exactly `code` from the state the inputs listed before it left. Begins
  // with the scale factors (when they are not the assembler's defaults) and
  // the coding.
  std::string relist(std::string_view code);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pixdis
