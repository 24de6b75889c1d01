// The stroke face: a text face of straight strokes on a grid of 7 columns
// (x 0-6) and 10 rows (y 0-9), with chamfered corners and no curves. Baseline
// y 2, x-height 6, cap line and ascenders 8, descenders down to 0; accents in
// rows 8-9 above or 0-2 below. A cell is 8 columns wide, 7 of ink and one of
// space. Every glyph's ink starts in column 0, so that proportional text can
// begin it at the cursor; its width in columns is the glyph's width class + 1.
// Both back ends draw the face from these tables, with hard edges.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace render {

// One glyph: its character and its strokes. Each stroke is a polyline written
// as the grid points it passes through, an "xy" digit pair a point; strokes
// are separated by a space. A stroke of one point is a dot.
struct StrokeGlyph {
  char32_t code_point = 0;  // 0: a slot without a character
  std::string_view strokes;
};

// The primary set, 0x20-0x7F.
inline constexpr std::array<StrokeGlyph, 96> kStrokePrimary{{
    {U' ', ""},                              {U'!', "0804 02"},                       {U'"', "0807 3837"},
    {U'#', "1218 4248 0454 0656"},           {U'$', "66571706155564531304 3832"},     {U'%', "0268 0708181707 5253636252"},
    {U'&', "62261728384746130312224264"},    {U'\'', "0807"},                         {U'(', "18070312"},
    {U')', "08171302"},                      {U'*', "0565 1753 1357"},                {U'+', "0565 3832"},
    {U',', "232200"},                        {U'-', "0545"},                          {U'.', "02"},
    {U'/', "0268"},                          {U'0', "183847433212030718"},            {U'1', "071812"},
    {U'2', "07183847460242"},                {U'3', "0718384746354443321203 1535"},   {U'4', "3238050444"},
    {U'5', "480805354443321203"},            {U'6', "4738180703123243443505"},        {U'7', "0848471412"},
    {U'8', "35464738180706153544433212030415"}, {U'9', "0312324347381807061545"},        {U':', "02 05"},
    {U';', "25 232200"},                     {U'<', "480542"},                        {U'=', "0454 0656"},
    {U'>', "084502"},                        {U'?', "0718485756453524 22"},           {U'@', "52120307185867644446262444"},
    {U'A', "020718384742 0545"},             {U'B', "0535464738080232434435"},        {U'C', "4738180703123243"},
    {U'D', "02083847433202"},                {U'E', "48080242 0535"},                 {U'F', "480802 0535"},
    {U'G', "57481807031242535535"},          {U'H', "0208 4248 0545"},                {U'I', "0828 0222 1218"},
    {U'J', "284843321203"},                  {U'K', "0208 4804 1542"},                {U'L', "080242"},
    {U'M', "0208356862"},                    {U'N', "02084248"},                      {U'O', "185867635212030718"},
    {U'P', "02083847463505"},                {U'Q', "183847433212030718 3351"},       {U'R', "02083847463505 254342"},
    {U'S', "473818070615354443321203"},      {U'T', "0868 3832"},                     {U'U', "080312324348"},
    {U'V', "0805326568"},                    {U'W', "0802356268"},                    {U'X', "0862 0268"},
    {U'Y', "083568 3532"},                   {U'Z', "08680262"},                      {U'[', "38080232"},
    {U'\\', "0862"},                         {U']', "08383202"},                      {U'^', "071827"},
    {U'_', "0060"},                          {U'`', "0817"},                          {U'a', "1636454212031444"},
    {U'b', "08023243453606"},                {U'c', "461605031242"},                  {U'd', "48421203051646"},
    {U'e', "044445361605031242"},            {U'f', "48281712 0636"},                 {U'g', "003041461605031242"},
    {U'h', "0802 0516364542"},               {U'i', "0206 08"},                       {U'j', "36312000 38"},
    {U'k', "0802 461303 2442"},              {U'l', "0802"},                          {U'm', "0206 0516263532 3546566562"},
    {U'n', "0206 0516364542"},               {U'o', "163645433212030516"},            {U'p', "00063645433202"},
    {U'q', "40461605031242"},                {U'r', "0206 05163645"},                 {U's', "4616051434433202"},
    {U't', "181322 0626"},                   {U'u', "0603123243 4642"},               {U'v', "0605326566"},
    {U'w', "0602356266"},                    {U'x', "0662 0266"},                     {U'y', "06031242 46413000"},
    {U'z', "06460242"},                      {U'{', "483827261524233242 0515"},       {U'|', "0900"},
    {U'}', "081827263524231202 3545"},       {U'~', "051626445465"},                  {0x007F, "0262680802"},
}};

// The supplementary set, 0x20-0x7F. The accents (0x40-0x4F, as combining
// marks) are centred on column 3, to be moved over the ink of their base.
inline constexpr std::array<StrokeGlyph, 96> kStrokeSupplementary{{
    {0, ""},                                 {0x00A1, "06 0400"},                             // - ¡
    {0x00A2, "461605031242 2721"},           {0x00A3, "47382817130242 0535"},                 // ¢ £
    {U'$', "66571706155564531304 3832"},     {0x00A5, "082648 2622 0545 0343"},               // $ ¥
    {U'#', "1218 4248 0454 0656"},           {0x00A7, "473818071636454433 160504133342311102"},  // # §
    {0x00A4, "1316464313 0213 5243 0716 5746"}, {0x2018, "180706"},                           // ¤ ‘
    {0x201C, "180706 382726"},               {0x00AB, "270523 573553"},                       // “ «
    {0x2190, "0565 270523"},                 {0x2191, "2822 062846"},                         // ← ↑
    {0x2192, "0565 476543"},                 {0x2193, "2822 042244"},                         // → ↓
    {0x00B0, "1807162718"},                  {0x00B1, "0545 2723 0242"},                      // ° ±
    {0x00B2, "082826060424"},                {0x00B3, "08282404 1626"},                       // ² ³
    {0x00D7, "0743 0347"},                   {0x00B5, "0600 03123243 4642"},                  // × µ
    {0x00B6, "481807061525 2822 4842"},      {0x00B7, "05"},                                  // ¶ ·
    {0x00F7, "0545 27 23"},                  {0x2019, "181706"},                              // ÷ ’
    {0x201D, "181706 383726"},               {0x00BB, "072503 375533"},                       // ” »
    {0x00BC, "071815 0268 444262 5351"},     {0x00BD, "071815 0268 4464634161"},              // ¼ ½
    {0x00BE, "08282505 1626 0268 444262 5351"}, {0x00BF, "3423130201104051 36"},              // ¾ ¿
    {0x20D7, "185849"},                      {0x0300, "2948"},                                // ◌⃗ ◌̀
    {0x0301, "2849"},                        {0x0302, "283948"},                              // ◌́ ◌̂
    {0x0303, "18294859"},                    {0x0304, "1959"},                                // ◌̃ ◌̄
    {0x0306, "19284859"},                    {0x0307, "39"},                                  // ◌̆ ◌̇
    {0x0308, "29 49"},                       {0x0338, "1258"},                                // ◌̈ ◌̸
    {0x030A, "2829494828"},                  {0x0327, "3231414020"},                          // ◌̊ ◌̧
    {0x0332, "0161"},                        {0x030B, "1829 4859"},                           // ◌̲ ◌̋
    {0x0328, "42313040"},                    {0x030C, "293849"},                              // ◌̨ ◌̌
    {0x2015, "0565"},                        {0x00B9, "071814"},                              // ― ¹
    {0x00AE, "185867635212030718 232737463525 3543"}, {0x00A9, "185867635212030718 46262444"},  // ® ©
    {0x2122, "0828 1815 3538475855"},        {0x266A, "0312231403 23284645"},                 // ™ ♪
    {0x2500, "0565"},                        {0x2502, "0900"},                                // ─ │
    {0x2571, "0069"},                        {0x2572, "0960"},                                // ╱ ╲
    {0x25E2, "00606900"},                    {0x25E3, "00600900"},                            // ◢ ◣
    {0x215B, "071815 0268 4464614144 4363"}, {0x215C, "08282505 1626 0268 4464614144 4363"},  // ⅛ ⅜
    {0x215D, "280807272505 0268 4464614144 4363"}, {0x215E, "082815 0268 4464614144 4363"},   // ⅝ ⅞
    {0x03A9, "022223050718586765434262"},    {0x00C6, "02071868 383262 0555"},                // Ω Æ
    {0x0110, "12184857534212 0525"},         {0x00AA, "082826060727 0424"},                   // Đ ª
    {0x0126, "1218 5258 1555 0767"},         {0x253C, "0565 3930"},                           // Ħ ┼
    {0x0132, "0802 48433222"},               {0x013F, "080242 25"},                           // Ĳ Ŀ
    {0x0141, "181252 0437"},                 {0x00D8, "185867635212030718 0268"},             // Ł Ø
    {0x0152, "681807031262 3832 3555"},      {0x00BA, "0828260608 0424"},                     // Œ º
    {0x00DE, "0208 073746453404"},           {0x0166, "0868 3832 1555"},                      // Þ Ŧ
    {0x014A, "0208 07183847413020"},         {0x0149, "0807 1216 1526465552"},                // Ŋ ŉ
    {0x0138, "0206 462404 2442"},            {0x00E6, "16363212031434 3464655636 3262"},      // ĸ æ
    {0x0111, "48421203051646 2757"},         {0x00F0, "163645433212030516 45473828 2748"},    // đ ð
    {0x0127, "0802 0516364542 0727"},        {0x0131, "0206"},                                // ħ ı
    {0x0133, "0206 08 36312010 38"},         {0x0140, "0802 25"},                             // ĳ ŀ
    {0x0142, "1812 0426"},                   {0x00F8, "163645433212030516 0246"},             // ł ø
    {0x0153, "361605031232 3632 3464655636 3262"}, {0x00DF, "0207183847463544433222 3525"},   // œ ß
    {0x00FE, "0008 063645433202"},           {0x0167, "181322 0626 0424"},                    // þ ŧ
    {0x014B, "0206 05163645413020"},         {0, ""},                                         // ŋ -
}};

// The grid.
inline constexpr int kStrokeColumns = 7;  // columns of ink; the cell has one more
inline constexpr int kStrokeRows = 10;

// Whether a stroke string is made of points on the grid, a space between
// strokes, none empty.
constexpr bool strokes_well_formed(std::string_view s) {
  size_t run = 0;  // digits in the current stroke
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == ' ') {
      if (run == 0 ? i != s.size() || !s.empty() : run % 2 != 0) return false;
      run = 0;
      continue;
    }
    const int limit = run % 2 == 0 ? kStrokeColumns : kStrokeRows;
    if (s[i] < '0' || s[i] >= '0' + limit) return false;
    ++run;
  }
  return true;
}

// The columns the ink spans, from column 0: the highest x + 1; 0 without ink.
constexpr int ink_columns(std::string_view s) {
  int width = 0;
  size_t run = 0;
  for (char c : s) {
    if (c == ' ') {
      run = 0;
      continue;
    }
    if (run % 2 == 0 && c - '0' + 1 > width) width = c - '0' + 1;
    ++run;
  }
  return width;
}

constexpr bool stroke_table_well_formed(std::span<const StrokeGlyph> table) {
  for (const StrokeGlyph& g : table) {
    if (!strokes_well_formed(g.strokes)) return false;
  }
  return true;
}

// The primary table is in code order: 0x20 + i is entry i.
constexpr bool primary_in_code_order() {
  for (size_t i = 0; i < kStrokePrimary.size(); ++i) {
    if (kStrokePrimary[i].code_point != 0x20 + i) return false;
  }
  return true;
}

static_assert(kStrokePrimary.size() == 96 && kStrokeSupplementary.size() == 96);
static_assert(stroke_table_well_formed(kStrokePrimary) && stroke_table_well_formed(kStrokeSupplementary));
static_assert(primary_in_code_order());

// The glyph of a code point; U+00A0 is SPACE's. Null when the face lacks it.
const StrokeGlyph* find_stroke_glyph(char32_t code_point);

// Where a glyph sits in its cell horizontally.
enum class StrokePlacement : uint8_t {
  Centred,     // its ink centred in the cell (fixed spacing)
  FromCursor,  // its ink half a column (1/16 of the cell) from the cell's left edge
};

// A cluster (a base and its combining marks) placed in a cell: each glyph
// with its offset from the cell's left edge, in columns (halves occur). The
// marks are centred over the base's ink (over the whole cell on a SPACE).
struct StrokeCluster {
  static constexpr size_t kMax = 8;
  std::array<const StrokeGlyph*, kMax> glyph{};
  std::array<double, kMax> offset{};
  size_t count = 0;
};

// False when the face lacks a code point of the cluster, or it is empty or
// too long: the caller draws it from another font.
bool place_strokes(std::span<const char32_t> cluster, StrokePlacement placement, StrokeCluster& out);

// Calls f(x0, y0, x1, y1) for each segment of the cluster's strokes, x in
// columns from the cell's left edge and y in grid rows; a dot is a segment
// whose ends coincide.
template <typename F>
void for_each_stroke(const StrokeCluster& cluster, F&& f) {
  for (size_t k = 0; k < cluster.count; ++k) {
    const std::string_view s = cluster.glyph[k]->strokes;
    const double dx = cluster.offset[k];
    size_t i = 0;
    while (i < s.size()) {
      size_t end = s.find(' ', i);
      if (end == std::string_view::npos) end = s.size();
      double px = dx + (s[i] - '0'), py = s[i + 1] - '0';
      if (end - i == 2) f(px, py, px, py);
      for (size_t j = i + 2; j + 1 < end; j += 2) {
        const double qx = dx + (s[j] - '0'), qy = s[j + 1] - '0';
        f(px, py, qx, qy);
        px = qx;
        py = qy;
      }
      i = end + 1;
    }
  }
}

// The frame point of a grid point, as fractions of the cell's width and
// height: u = x w / 8, v = 7 (y + 1) h / 72. The baseline lies at 7/24 of the
// cell and the cap line at 7/8 (rows 7 and 21 of a cell 24 rows high).
constexpr double stroke_u(double x) { return x / 8; }
constexpr double stroke_v(double y) { return 7 * (y + 1) / 72; }

// The pen, in pixels: `across` columns (along u) and `up` rows (along v). A
// stroke's pen at a grid point covers, from the point's frame point (u, v),
// u to u + across pixels and v + 1 - up to v + 1 pixels: the point's row is
// the pen's top row. The weight is the terminal's, on its display of 640 x
// 480 for 8192 x 6400 units: vertical strokes are 0.3 k of its columns for a
// cell k/256 wide, at least one; horizontal strokes are whole rows of it,
// 1 up to a cell 8/256 high (256 units), 2 up to 24/256, and one more for
// each further 8/256, so that large text looks bold. Each is at least one
// pixel.
struct StrokePen {
  int32_t across = 1;
  int32_t up = 1;
};
constexpr int32_t stroke_rows(int64_t cell_height) {
  const int64_t h = cell_height < 0 ? -cell_height : cell_height;
  if (h <= 256) return 1;
  if (h <= 768) return 2;
  return static_cast<int32_t>(2 + (h - 768 + 255) / 256);
}
// The cell's size and one pixel along u and along v, in units.
StrokePen stroke_pen(int64_t cell_width, int64_t cell_height, double pixel_width, double pixel_height);

// The anchor pixel of a grid point on a lattice of pixel centres at
// (phase + k) pixels along each frame axis, the cell being cell_u x cell_v
// pixels: the first column whose centre is at or right of the point's u, and
// the last row whose centre lies below v + 1 pixel. Indices k of the lattice.
struct StrokeAnchor {
  int64_t column = 0;
  int64_t row = 0;
};
StrokeAnchor stroke_anchor(double x, double y, double cell_u, double cell_v, double phase_u, double phase_v);

}  // namespace render
