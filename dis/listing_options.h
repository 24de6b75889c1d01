// Settings of one listing run, fixed once the command line has been read:
// what the decoder and the operand decoding read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pixdis {

struct ListingOptions {
  std::string output_name;  // "-o"; empty: standard output
  bool has_output_name = false;
  bool verbose_shifts = false;  // "-v": list shifts and designations
  bool sdc_is_data = false;     // "-b": 0x1A does not end an input
  bool relist = false;          // "-r": a listing to assemble again
  int16_t scale_factor = 256;          // "-s#"
  int16_t color_value_factor = 8;      // "-c#"
  int16_t color_address_factor = 16;   // "-a#"
  std::vector<std::string> inputs;     // in the order given; "-" is standard input
};

}  // namespace pixdis
