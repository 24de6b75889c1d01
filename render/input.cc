#include "render/input.h"

#include <algorithm>
#include <array>
#include <utility>

#include "naplps/naplps.h"

namespace render {

namespace {

using pixterm::ProfileId;

constexpr size_t kSmallestObject = 21;  // the header and one segment's type and length
constexpr size_t kNameAndExtension = 11;
constexpr size_t kLengthAt = 13;
constexpr size_t kSegmentHead = 3;

uint32_t le16(std::span<const uint8_t> b, size_t at) { return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8); }

bool printable(uint8_t b) { return b >= 0x20 && b <= 0x7E; }

// Whether a file that begins with `head` may still turn out to be an object.
bool may_be_object(std::span<const uint8_t> head) {
  const size_t n = std::min(head.size(), kNameAndExtension);
  for (size_t i = 0; i < n; ++i)
    if (!printable(head[i])) return false;
  if (head.size() < kLengthAt + 2) return true;
  const uint32_t length = le16(head, kLengthAt);
  return length >= kSmallestObject && length >= head.size();
}

// One row of the preamble table: SELECT COLOR s, SET COLOR v1 v2 v3.
struct PreambleEntry {
  uint8_t select;  // 0x40 + 4e: the entry in a single-value operand
  std::array<uint8_t, 3> value;
};

// The value the authoring software gave each of entries 1-6.
constexpr std::array<PreambleEntry, 6> kPreamble{{
    {0x44, {0x50, 0x50, 0x40}},  // 1 dark red
    {0x48, {0x47, 0x40, 0x78}},  // 2 dark grey
    {0x4C, {0x48, 0x48, 0x40}},  // 3 dark blue
    {0x50, {0x78, 0x47, 0x40}},  // 4 light grey
    {0x54, {0x54, 0x72, 0x54}},  // 5 brown
    {0x58, {0x44, 0x60, 0x44}},  // 6 dark green
}};

constexpr uint8_t kSelectColor = naplps::pdi::SELECTCOLOR;
constexpr uint8_t kSetColor = naplps::pdi::SETCOLOR;
constexpr size_t kPreambleSize = 6;

// Where the preamble begins in the first 64 bytes.
std::optional<uint32_t> find_preamble(std::span<const uint8_t> file) {
  const size_t window = std::min(file.size(), kPreambleWindow);
  for (size_t at = 0; at + kPreambleSize <= window; ++at) {
    auto b = [&](size_t k) { return static_cast<uint8_t>(file[at + k] & 0x7F); };
    if (b(0) != kSelectColor || b(2) != kSetColor) continue;
    for (const PreambleEntry& e : kPreamble) {
      if (b(1) == e.select && b(3) == e.value[0] && b(4) == e.value[1] && b(5) == e.value[2])
        return static_cast<uint32_t>(at);
    }
  }
  return std::nullopt;
}

bool reads_objects(ProfileId id) { return pixterm::profile(id).container == pixterm::Container::ProdigyObject; }

}  // namespace

std::optional<ProdigyObject> read_prodigy_object(std::span<const uint8_t> file) {
  if (file.size() < kSmallestObject || file.size() > kLargestObject) return std::nullopt;
  for (size_t i = 0; i < kNameAndExtension; ++i)
    if (!printable(file[i])) return std::nullopt;
  if (le16(file, kLengthAt) != file.size()) return std::nullopt;
  ProdigyObject object;
  size_t at = kObjectHeaderSize;
  while (at < file.size()) {
    if (file.size() - at < kSegmentHead) return std::nullopt;
    const size_t length = le16(file, at + 1);
    if (length < kSegmentHead || length > file.size() - at) return std::nullopt;
    // The sub-type byte, then the code.
    if (file[at] == kPresentationData && length > kSegmentHead + 1)
      object.presentation.push_back({static_cast<uint32_t>(at + kSegmentHead + 1),
                                     static_cast<uint32_t>(length - kSegmentHead - 1)});
    at += length;
  }
  return object;
}

Detection detect_terminal(std::span<const uint8_t> file, std::optional<ProfileId> chosen) {
  Detection d;
  std::optional<ProdigyObject> object = read_prodigy_object(file);
  if (chosen) {
    d.profile = *chosen;
    d.evidence = Evidence::Chosen;
  } else if (object) {
    d.profile = ProfileId::Prodigy;
    d.evidence = Evidence::ProdigyObject;
  } else if (file.size() >= 2 && file[0] == 0xA1 && file[1] == 0xC8) {
    d.profile = ProfileId::Prodigy;
    d.evidence = Evidence::EightBitDomain;
  } else if (const std::optional<uint32_t> at = find_preamble(file)) {
    d.profile = ProfileId::Prodigy;
    d.evidence = Evidence::ColourMapPreamble;
    d.preamble_offset = *at;
  }
  if (object && reads_objects(d.profile)) d.object = std::move(object);
  return d;
}

std::string describe(const Detection& d) {
  std::string s(pixterm::profile(d.profile).name);
  s += " (";
  switch (d.evidence) {
    case Evidence::Chosen: s += "chosen with --terminal"; break;
    case Evidence::ProdigyObject: s += "a Prodigy object"; break;
    case Evidence::EightBitDomain: s += "begins with A1 C8, an 8-bit DOMAIN"; break;
    case Evidence::ColourMapPreamble:
      s += "the authored colour-map preamble at byte " + std::to_string(d.preamble_offset);
      break;
    case Evidence::NoMark: s += "no mark of a Prodigy file"; break;
  }
  if (d.object) {
    s += d.evidence == Evidence::ProdigyObject ? ": " : "; a Prodigy object: ";
    s += d.object->presentation.empty() ? "no presentation data, nothing is drawn"
                                        : "only its presentation data is drawn";
  }
  s += ")";
  return s;
}

InputStage::InputStage(std::optional<ProfileId> chosen, Start start) : chosen_(chosen), start_(std::move(start)) {
  if (can_decide()) decide();
}

bool InputStage::can_decide() const {
  // Only an object needs more than the first bytes, and only a profile that
  // reads objects needs the object.
  if (chosen_ && !reads_objects(*chosen_)) return true;
  if (head_.size() >= kDetectionHead) return true;
  return (chosen_ || head_.size() >= kPreambleWindow) && !may_be_object(head_);
}

void InputStage::decide() {
  detection_ = detect_terminal(head_, chosen_);
  renderer_ = &start_(detection_);
  if (detection_.object) {
    // Only at the end of the file: the object is the whole head.
    const std::span<const uint8_t> file(head_);
    for (const ByteRange& r : detection_.object->presentation) renderer_->feed(file.subspan(r.offset, r.size));
  } else {
    renderer_->feed(head_);
  }
  head_ = {};
}

void InputStage::feed(std::span<const uint8_t> bytes) {
  // The terminal is chosen from the head alone, and an object is known only
  // at the end of the file; until then the bytes are held.
  while (!bytes.empty() && renderer_ == nullptr) {
    size_t step = std::min(bytes.size(), kDetectionHead - head_.size());
    if (head_.size() < kPreambleWindow) step = std::min(step, kPreambleWindow - head_.size());
    head_.insert(head_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(step));
    bytes = bytes.subspan(step);
    if (can_decide()) decide();
  }
  if (!bytes.empty()) renderer_->feed(bytes);
}

void InputStage::finish() {
  if (renderer_ == nullptr) decide();
  renderer_->finish();
}

DisplayList render_file(std::span<const uint8_t> file, std::optional<ProfileId> chosen, RenderOptions options) {
  DisplayList list;
  std::optional<CodeRenderer> renderer;
  InputStage stage(chosen, [&](const Detection& d) -> CodeRenderer& {
    options.profile = d.profile;
    return renderer.emplace(options, list);
  });
  stage.feed(file);
  stage.finish();
  return list;
}

}  // namespace render
