// The renderer's input stage, ahead of the code layer: it tells which
// terminal a file was made for from the file's own bytes, and reads the
// container the chosen terminal keeps its pictures in, so that only picture
// code reaches the code layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/display_list.h"
#include "render/render.h"
#include "terminal/profile.h"

namespace render {

// A run of bytes of the file.
struct ByteRange {
  uint32_t offset = 0;
  uint32_t size = 0;
  bool operator==(const ByteRange&) const = default;
};

// A Prodigy object: an 18-byte header (name, extension, sequence, type, the
// total length, version), then segments to the end of the file, each a type
// byte, a length counting these three bytes, and a payload. The picture is
// in the presentation-data segments (type 0x51): a sub-type byte, then code.
struct ProdigyObject {
  // The code of each presentation-data segment, after its sub-type byte, in
  // file order.
  std::vector<ByteRange> presentation;
};

inline constexpr size_t kObjectHeaderSize = 18;
inline constexpr uint8_t kPresentationData = 0x51;
// The total length is 16 bits, so a longer file is no object.
inline constexpr size_t kLargestObject = 0xFFFF;

// The object `file` is, or nullopt when it is none: fewer than 21 bytes, a
// name or extension that is not printable ASCII, a total length that is not
// the file's, or segments that do not end exactly at the end of the file.
std::optional<ProdigyObject> read_prodigy_object(std::span<const uint8_t> file);

// What made the choice of a profile.
enum class Evidence : uint8_t {
  Chosen,            // given by the caller (--terminal)
  ProdigyObject,     // the file is a Prodigy object
  EightBitDomain,    // the first bytes are A1 C8, an 8-bit DOMAIN with the default operand
  ColourMapPreamble, // the colour-map preamble of the service's authoring software
  NoMark,            // nothing of the above: the standard terminal
};

struct Detection {
  pixterm::ProfileId profile = pixterm::ProfileId::Standard;
  Evidence evidence = Evidence::NoMark;
  uint32_t preamble_offset = 0;  // where the preamble begins (ColourMapPreamble)
  // The object, when the file is one and the profile's container reads it.
  std::optional<ProdigyObject> object;
};

// The colour-map preamble: SELECT COLOR of entry e (1-6) followed at once by
// SET COLOR with the value the authoring software gave that entry, six bytes
// compared with bit 7 ignored (7-bit and 8-bit code alike), somewhere in the
// first 64 bytes.
inline constexpr size_t kPreambleWindow = 64;

// How many leading bytes of a file detection looks at: a file longer than
// this is no object, and the other marks lie in its first 64 bytes.
inline constexpr size_t kDetectionHead = kLargestObject + 1;

// The profile `file` is drawn in: `chosen`, else (nullopt: auto) the Prodigy
// profile when the file is a Prodigy object, begins with A1 C8 or holds the
// colour-map preamble, tried in that order, and the standard profile for
// everything else. `file` may be cut to its first kDetectionHead bytes.
Detection detect_terminal(std::span<const uint8_t> file, std::optional<pixterm::ProfileId> chosen = std::nullopt);

// "prodigy (a Prodigy object: its presentation data is drawn)": the profile
// and why, for the user.
std::string describe(const Detection& detection);

// Feeds a file to a code renderer as its terminal would take it. The bytes
// arrive in pieces; the stage holds the head of the file until the terminal
// is known (at most kDetectionHead bytes, usually 64), then asks `start` for
// the renderer made for that terminal and hands it the picture code: the
// presentation data of an object, else every byte.
class InputStage {
 public:
  using Start = std::function<CodeRenderer&(const Detection&)>;

  // `chosen`: the profile, or nullopt for auto.
  InputStage(std::optional<pixterm::ProfileId> chosen, Start start);
  InputStage(const InputStage&) = delete;
  InputStage& operator=(const InputStage&) = delete;

  void feed(std::span<const uint8_t> bytes);
  // The end of the file: the terminal is chosen if it was not yet, the held
  // code is fed and the renderer finished.
  void finish();
  // Valid once the renderer is started (after finish at the latest).
  const Detection& detection() const { return detection_; }

 private:
  bool can_decide() const;
  void decide();

  std::optional<pixterm::ProfileId> chosen_;
  Start start_;
  CodeRenderer* renderer_ = nullptr;
  std::vector<uint8_t> head_;
  Detection detection_;
};

// The picture of a whole file in memory, as InputStage feeds it.
DisplayList render_file(std::span<const uint8_t> file, std::optional<pixterm::ProfileId> chosen = std::nullopt,
                        RenderOptions options = {});

}  // namespace render
