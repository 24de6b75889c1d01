/*
 * Turns the two configured font names into open FreeType faces and loads glyph outlines from them.
 * The constructor resolves each name to a file and face index and keeps the face only if it is
 * scalable; a name that fails leaves its own slot null and the other untouched. An outline stays
 * in the face's glyph slot, so the next load on that face replaces it.
 */
#include "render/raster/font_faces.h"

#include <fontconfig/fontconfig.h>

namespace render::raster {
namespace {

// The file and face index a name stands for: a path as it is, anything else
// through fontconfig's best match.
bool resolve(FcConfig* config, const std::string& name, std::string& file, int& index) {
  if (name.find('/') != std::string::npos) {
    file = name;
    index = 0;
    return true;
  }
  // Tested after the path branch, so a file path still resolves without a fontconfig
  // configuration.
  if (config == nullptr || name.empty()) return false;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
  if (pattern == nullptr) return false;
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return false;
  FcChar8* path = nullptr;
  const bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr;
  if (ok) {
    // The string belongs to the match, so it is copied before the match is destroyed.
    file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  }
  FcPatternDestroy(match);
  return ok;
}

}  // namespace

FontFaces::FontFaces(const FontOptions& fonts) {
  if (FT_Init_FreeType(&library_) != 0) {
    library_ = nullptr;
    return;
  }
  // A configuration of our own, so that nothing of fontconfig outlives us.
  FcConfig* config = FcInitLoadConfigAndFonts();
  const std::array<const std::string*, 2> names{&fonts.latin, &fonts.japanese};
  for (size_t k = 0; k < names.size(); ++k) {
    std::string file;
    int index = 0;
    if (!resolve(config, *names[k], file, index)) continue;
    FT_Face face = nullptr;
    if (FT_New_Face(library_, file.c_str(), index, &face) != 0) continue;
    if (FT_IS_SCALABLE(face)) {
      face_[k] = face;
    } else {
      FT_Done_Face(face);
    }
  }
  if (config != nullptr) FcConfigDestroy(config);
}

FontFaces::~FontFaces() {
  // Faces go first, because FT_Done_FreeType also frees any still open and would leave these
  // handles dangling.
  for (FT_Face f : face_) {
    if (f != nullptr) FT_Done_Face(f);
  }
  if (library_ != nullptr) FT_Done_FreeType(library_);
}

bool load_outline(FT_Face face, FT_UInt index) {
  // FT_LOAD_NO_SCALE keeps outline and metrics in font units, so no size needs setting.
  return FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
         face->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
}

}  // namespace render::raster
