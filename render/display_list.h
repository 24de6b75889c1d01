// The display list: what the interpreter hands the back ends. It is the
// picture as a sequence of painting operations on a frame buffer of colour-map
// indices, in stream order, each with the time at which it takes effect, plus
// the colour map's history and the blink processes. The raster back end paints
// every op into an index raster; the vector back end writes one element per
// op. Both draw from this header alone.
//
// Coordinates are units: 1/8192 of the unit screen, origin at the lower left,
// y upward. The display area, the part that is shown, is x 0-8192, y 0-D,
// D = `display_height` of the list (the terminal's: 6400, or 6144 for the
// standard's letter); a raster of W x H pixels covers it (pixels need not be
// square). Coordinates
// may lie anywhere (outside the display area, negative): everything is
// computed normally and clipped pixel by pixel.
//
// Pixels. Column c covers x in [c * 8192 / W, (c + 1) * 8192 / W); the pixel
// with bottom row b covers y in [b * D / H, (b + 1) * D / H); its row
// from the top is H - 1 - b. Two rules decide which pixels a shape touches;
// both are exact integer tests (scale by 2W and 2H), never rounded floats:
//   point rule:  the point (X, Y) lies in the pixel
//                c = floor(X * W / 8192), b = floor(Y * H / D)
//                (floor toward minus infinity), its anchor pixel. Used for
//                stamps, segment ends and outlines.
//   centre rule: a pixel belongs to a region when its centre
//                ((2c + 1) * 8192 / (2W), (2b + 1) * D / (2H)) lies in it.
//                A centre on the boundary of a filled figure is inside; for
//                half-open boxes [x0, x1) x [y0, y1) (cells, elements, scroll
//                bounds) the half-open test applies. Used for the inside of
//                areas, text cells, mosaic and DRCS elements, underline bands
//                and every pattern test (patterns are tested at the centre).
//
// Brush. A Pel (pdx, pdy) is the logical pel. On the raster it is a brush of
//   bw = max(1, ceil(|pdx| * W / 8192))  x  bh = max(1, ceil(|pdy| * H / D))
// pixels. A stamp at a point paints the bw x bh block with one corner on the
// point's anchor pixel (c, b): columns c .. c + bw - 1 when pdx >= 0, else
// c - bw + 1 .. c; bottom rows b .. b + bh - 1 when pdy >= 0, else
// b - bh + 1 .. b. The brush is clipped to the raster and the stamps of one
// op are painted as the union of row spans, so a huge pel costs only the
// pixels it covers.
//
// Segment. From P0 to P1 between their anchor pixels A0 = (c0, b0) and
// A1 = (c1, b1) (either may lie off the raster): dc = c1 - c0, db = b1 - b0.
// Both 0: the single pixel A0. Else when |dc| >= |db|, for t = 0 .. |dc|:
//   c = c0 + t * sign(dc),  b = b0 + sign(db) * floor((2 t |db| + |dc|) / (2 |dc|))
// and with |db| > |dc| the same with the roles of c and b swapped. Every
// pixel of the segment gets a stamp (subject to the line texture). Clip the
// segment to the raster grown by the brush before stepping it.
//
// Line texture along a segment: t is the step above, u the brush length along
// the major axis (bw when the segment steps along columns, bh along rows),
// q = t mod period:
//   Solid    always
//   Dotted   period 2u, stamp when q == 0
//   Dashed   period 6u, stamp when q <= 2u
//   DotDash  period 6u, stamp when q <= 2u or q == 4u
// The pattern restarts at every segment; the last pixel of every segment is
// stamped whatever the texture. A segment that is not vertical is solid when
// pdx == 0, one that is not horizontal is solid when pdy == 0. When the pen
// has a ground index (colour mode 2), the whole segment is first stamped in
// the ground index and the texture's stamps are painted over it.
//
// Colour. The frame buffer holds an index 0-15 per pixel, index 0 at the
// start. A pixel keeps the entry that painted it; its output colour in a still
// picture is the entry's value in `final_map`. MapChange ops give the
// history of the map for animated output.
//
// Buffers of DRCS characters and programmable masks. The bodies of DEF DRCS
// and DEF TEXTURE draw into the character's or mask's storage buffer, not the
// display area; none of their ops appear in `ops`. The interpreter hands
// those bodies to the buffer painter a back end gives it (the raster's own
// rasteriser, on the buffer's element grid in place of the pixel grid), and
// the finished patterns to the back ends as Grids: a DRCS cell and a mask
// fill name the grid they read. (Colour-map changes made inside a body do
// appear as MapChange ops.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <variant>
#include <vector>

namespace render {

// A colour-map address, 0-15.
using Index = uint8_t;
// An optional index: kNone where nothing is painted.
using OptIndex = int8_t;
inline constexpr OptIndex kNone = -1;

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// A half-open box [x0, x1) x [y0, y1) in units.
struct Box {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = 0;
  int32_t y1 = 0;
  friend bool operator==(const Box&, const Box&) = default;
};

// The logical pel in units; the signs choose the corner (see Brush above).
struct Pel {
  int32_t dx = 0;
  int32_t dy = 0;
  friend bool operator==(const Pel&, const Pel&) = default;
};

// A colour-map entry: 3 bits per primary, or 8 bits per primary for the
// entries of a terminal's fixed palette, or the transparent colour, which
// shows as black (0, 0, 0).
struct MapColour {
  uint8_t g = 0;
  uint8_t r = 0;
  uint8_t b = 0;
  bool transparent = false;
  bool eight_bit = false;  // g, r and b are 8-bit levels, shown as they are
  friend bool operator==(const MapColour&, const MapColour&) = default;
};

struct Rgb8 {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

// The 8-bit output of a map entry: round(v * 255 / 7) per 3-bit primary.
constexpr Rgb8 to_rgb8(const MapColour& c) {
  if (c.transparent) return Rgb8{};
  if (c.eight_bit) return Rgb8{c.r, c.g, c.b};
  auto eight = [](uint8_t v) { return static_cast<uint8_t>((v * 255 * 2 + 7) / 14); };
  return Rgb8{eight(c.r), eight(c.g), eight(c.b)};
}

using ColourMap = std::array<MapColour, 16>;

// A bit grid: a DRCS character's pattern or a programmable mask.
// Element (i, j), i from the left, j from the bottom, is bits[j * width + i]
// (0 off, 1 on).
struct Grid {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bits;
  bool on(int32_t i, int32_t j) const { return bits[static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i)] != 0; }
};
inline constexpr uint32_t kNoGrid = std::numeric_limits<uint32_t>::max();

enum class LineTexture : uint8_t { Solid, Dotted, Dashed, DotDash };

// How lines are drawn: brush, texture, index, and the ground of texture gaps.
struct Pen {
  Pel pel;
  LineTexture texture = LineTexture::Solid;
  Index index = 7;
  OptIndex ground = kNone;  // colour mode 2: the gaps show this index
};

// What kind of figure a polyline or an area comes from. The raster back end
// ignores it; the vector back end may use it to choose an element (a
// rectangle, an arc path).
enum class Shape : uint8_t { Lines, Rectangle, Polygon, Arc, Circle, Spline, IncrementalPolygon };

// A circle or circular arc as the figure's given points define it. An op
// with one has no vertices of its own: a raster back end draws the polyline
// of pieces that deviate from the circle by at most a quarter of its pixel
// (render/arcs.h), a vector back end may draw the circle itself.
struct ArcShape {
  double cx = 0;       // centre, units
  double cy = 0;
  double radius = 0;
  bool counter_clockwise = true;
  bool circle = false;  // a whole circle: start -> through -> start
  Point start;          // V0
  Point through;        // V1 (for a circle, the other end of the diameter)
  Point end;            // V2 (for a circle, V0)
};
inline constexpr uint32_t kNoArc = std::numeric_limits<uint32_t>::max();

// --- the ops ---------------------------------------------------------------

// POINT: a stamp of the brush at `at`, solid, in `index`. Also each pel that
// INCREMENTAL POINT deposits (then `pel` is never zero).
struct Stamp {
  Point at;
  Pel pel;
  Index index = 7;
};

// One segment of a LINE, SET LINE or INCREMENTAL LINE: the segment rule with
// the pen.
struct Segment {
  Point from;
  Point to;
  Pen pen;
};

// An outline: `count` vertices from DisplayList::points[first] (or, when
// `arc` names one, the arc: its polyline at a raster back end's resolution,
// or for a vector back end the circle itself), drawn as the
// segments vertex k to k + 1 (each with the segment rule and the pen's
// texture, restarting at each segment), and back from the last vertex to the
// first when `closed`. One vertex is one stamp.
struct Polyline {
  uint32_t first = 0;
  uint32_t count = 0;
  bool closed = false;
  Pen pen;
  Shape shape = Shape::Lines;
  uint32_t arc = kNoArc;  // index into DisplayList::arcs: the vertices are its polyline
};

enum class FillPattern : uint8_t {
  Solid,       // on everywhere
  Vertical,    // on where floor(Xc / |pdx|) is even (everywhere when pdx == 0)
  Horizontal,  // on where floor(Yc / |pdy|) is even (everywhere when pdy == 0)
  Cross,       // on where either hatching is on
  Mask,        // on where the mask element under the centre is on
};

// The fill pattern of an area, tested at each pixel centre (Xc, Yc) in
// units, registered to the origin of the unit screen.
// Mask: with the mask size (mdx, mdy), both non-zero, the centre falls in
// u = (Xc mod |mdx|) / |mdx|, v = (Yc mod |mdy|) / |mdy| (mod toward minus
// infinity, 0 <= u, v < 1); u becomes 1 - u when mdx < 0, v becomes 1 - v
// when mdy < 0; element (floor(u * width), floor(v * height)) of the grid
// decides. `grid` == kNoGrid is the null mask, off everywhere. (A mask size
// with a zero side is given as Solid.)
struct Fill {
  FillPattern pattern = FillPattern::Solid;
  Pel hatch;              // the pel the hatchings are measured with
  Pel mask_size;          // Mask only
  uint32_t grid = kNoGrid;  // Mask only: index into DisplayList::grids
};

// A filled figure (rectangle, polygon, arc, incremental polygon), painted in
// three steps:
//  1. The area: every pixel whose centre lies inside the closed outline
//     through the `count` vertices from points[first], or the arc's polyline
//     when `arc` names one (even-odd: a ray from
//     the centre crosses the outline an odd number of times, an edge counting
//     when its lower end is at or below the centre and its upper end above;
//     a centre on the outline is inside), plus every pixel of the closed
//     outline stamped with the brush `pel` (segment rule, solid).
//  2. Each pixel of the area takes `index` where the fill pattern is on at
//     its centre; where it is off, `ground` (colour mode 2) or nothing.
//  3. When `highlight` is an index, the highlight outline is stamped once
//     more with the brush, solid, in that index: the closed outline, or for
//     an arc (`highlight_closed` false) the open polyline from the first
//     vertex to the last, without the chord.
// One vertex gives a stamp's pixels, two a segment's; a figure of no area is
// its outline.
struct Area {
  uint32_t first = 0;
  uint32_t count = 0;
  Pel pel;
  Fill fill;
  Index index = 7;
  OptIndex ground = kNone;
  OptIndex highlight = kNone;
  bool highlight_closed = true;
  Shape shape = Shape::Polygon;
  uint32_t arc = kNoArc;
};

// Where a text cell lies. `origin` is the model's cursor, the field origin
// (the lower-left corner of the unrotated character field); `width` and
// `height` are the model's char_width and char_height, signed. The glyph is
// drawn in a frame (u, v), 0 <= u < |width|, 0 <= v < |height|, v upward; a
// negative width mirrors it left to right (u -> |width| - u), a negative
// height upside down, inside the same cell. Rotation turns the frame counter-
// clockwise about the origin (x, y), w = |width|, h = |height|:
//   rotation  cell                                 unit point of (u, v)
//   0         [x, x + w) x [y, y + h)             (x + u, y + v)
//   1 (90)    (x - h, x] x [y, y + w)             (x - v, y + u)
//   2 (180)   (x - w, x] x (y - h, y]             (x - u, y - v)
//   3 (270)   [x, x + h) x (y - w, y]             (x + v, y - u)
// The cell's pixels are those whose centres lie in it (mind the open and
// closed ends); each is mapped back to (u, v) for the tests of its content.
// A cell with a zero side draws nothing.
struct CellGeometry {
  Point origin;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t rotation = 0;
};

enum class CellContent : uint8_t {
  Glyph,    // the code points text[text_first ..] shaped as one cluster
  Space,    // an empty glyph (SPACE, an undefined DRCS code, a code without a glyph)
  Missing,  // the missing-glyph rectangle: the outline of a rectangle inset
            // by 1/8 of the cell on each side, one pixel thick
  Mosaic,   // 2 x 3 elements, `mosaic` bits
  Drcs,     // the on elements of grids[grid], scaled to the cell
  Rule,     // a line-drawing code of the supplementary set drawn by geometry
};

enum class FontClass : uint8_t {
  Latin,     // the monospaced font (primary, 'A' and supplementary sets)
  Japanese,  // the Japanese font (katakana, kanji)
  Stroke,    // the stroke face (render/stroke_face.h), else as Latin
};

// A character cell: the cell at `geometry`, its pattern pixels painted with
// `pattern` and the rest of the cell (its ground) with `ground`, kNone
// meaning untouched. (The interpreter has resolved normal and reverse video
// and colour mode 2 into these two.)
//
// The pattern by content, in the (u, v) frame, w = |width|, h = |height|:
//  Glyph    glyph pixels: the glyph is fitted with its advance stretched to
//           w and its baseline at v = h / 5, the font's ascender at v = h;
//           a pixel is a glyph pixel when the glyph covers at least half of
//           it; ink outside the cell is cut off. If the font class's font
//           lacks a glyph the other font is tried, then it is Missing.
//           In the stroke face (font Stroke, when the face has the base and
//           every mark) the glyph's ink is centred in the cell and grid point
//           (x, y) is the frame point (x w / 8, 7 (y + 1) h / 72), each
//           stroke painted with a pen (render/stroke_face.h) stepped from
//           pixel to pixel as a segment is; hard-edged, cut off at the cell.
//           With `ink_from_cursor` (proportional text) the glyph's ink
//           begins at u = w / 16 instead: a font's fitted glyph is moved
//           along u (its ink ending at u = w when wider than 15/16 w, at
//           u = 0 when wider than the cell), the stroke face's starts half a
//           column in; combining marks are centred over the base's ink.
//  Space    nothing.
//  Missing  see above.
//  Mosaic   element (i, j), i = 0 left, j = 0 bottom, spans
//           u in [i w / 2, (i + 1) w / 2), v in [j h / 3, (j + 1) h / 3);
//           bits: 0x01 top left (0, 2), 0x02 top right (1, 2), 0x04 middle
//           left (0, 1), 0x08 middle right (1, 1), 0x10 bottom left (0, 0),
//           0x40 bottom right (1, 0). Separated (`separated`): each lit
//           element shrinks to [i w/2, (i+1) w/2 - |pel.dx|) x
//           [j h/3, (j+1) h/3 - |pel.dy|); one whose width or height reaches
//           0 or less is not lit.
//  Drcs     the frame point (u, v) reads element (floor(u / w * gw),
//           floor(v / h * gh)) of the grid (gw x gh).
//  Rule     by `rule` (a supplementary code): 0x56 a band across the full
//           width centred at v = h / 2, max(1 pixel, h / 10) thick; 0x57 a
//           band over the full height centred at u = w / 2, max(1 pixel,
//           w / 8) thick; 0x65 both; 0x58 the diagonal (0, 0)-(w, h), 0x59
//           (0, h)-(w, 0), one pixel wide; 0x5A the triangle (0, 0) (w, 0)
//           (w, h), 0x5B the triangle (0, 0) (w, 0) (0, h), by the centre
//           rule. "1 pixel" is measured along the frame axis in question.
// Underline (`underline`) adds to the pattern the band v in [0, t) over the
// full width, t = k pixel sizes with k = max(1, ceil(|pel.dy| * H / D))
// and the pixel size D / H when v runs along y (rotation 0, 2), or
// k = max(1, ceil(|pel.dy| * W / 8192)) and 8192 / W when v runs along x
// (rotation 1, 3); it is not mirrored by a negative height.
struct Cell {
  CellGeometry geometry;
  CellContent content = CellContent::Space;
  FontClass font = FontClass::Latin;
  uint8_t text_count = 0;   // Glyph: code points from DisplayList::text[text_first]
  uint32_t text_first = 0;
  uint8_t mosaic = 0;       // Mosaic: element bits
  bool separated = false;   // Mosaic
  uint8_t rule = 0;         // Rule: 0x56-0x5B or 0x65
  bool underline = false;
  bool ink_from_cursor = false;  // Glyph: placed by its ink (see above)
  uint32_t grid = kNoGrid;  // Drcs: index into DisplayList::grids
  Pel pel;                  // underline thickness, separated mosaics
  OptIndex pattern = kNone;
  OptIndex ground = kNone;
};

// CS or a RESET that clears the screen: every pixel of the raster takes
// `index`.
struct Clear {
  Index index = 0;
};

// The picture inside `bounds` moves by `shift` (units).
//  Text (a line feed under SCROLL ON): a pixel whose centre P lies in bounds
//    takes the index of the pixel that contains P - shift when P - shift
//    lies in bounds and P lies in `kept`, and `fill` otherwise. What leaves
//    the bounds is lost. Scrolls of the same bounds in a row are one op:
//    their shifts add up, and `kept` is where a picture stayed inside the
//    bounds all the way (a single scroll keeps everything).
//  Field (INCREMENTAL POINT): shift is vertical; the pixels whose centres
//    lie in bounds move by whole pixel rows: k = rows(carried + shift.y) -
//    rows(carried) rows, rows(y) = floor(y * H / D), `carried` being the
//    sum of the earlier shifts of the same command (so sub-pixel shifts
//    add up); rows brought in take `fill`.
// A vector back end writes the bounds as an embedded image of the raster's
// bounds after a Text scroll (after a Field scroll see Snapshot).
struct Scroll {
  enum class Kind : uint8_t { Text, Field };
  Kind kind = Kind::Text;
  Box bounds;
  Point shift;
  int32_t carried = 0;
  Index fill = 0;
  Box kept{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(),
           std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()};  // Text only
};

// For a vector back end only: write `bounds` here as an embedded image taken
// from the raster at this point of the list (the end of an INCREMENTAL POINT
// that scrolled its field). The raster back end does nothing.
struct Snapshot {
  Box bounds;
};

// The colour map's entry `entry` takes `colour` (SET COLOR, RESET, ...).
// Drawn pixels keep their index, so they change colour with it.
struct MapChange {
  Index entry = 0;
  MapColour colour;
};

using OpBody = std::variant<Stamp, Segment, Polyline, Area, Cell, Clear, Scroll, Snapshot, MapChange>;

struct Op {
  double time = 0;  // seconds from the first byte: when the effect happens
  OpBody body;
};

// A blink process: entry `from` shows the value of entry `to` during ON and
// its own value during OFF, starting with ON at `start`, until `end`
// (infinity: still running at the end of the stream). Times in seconds,
// intervals in tenths of a second. Several processes on one entry: the most
// recently defined one (later in the list) that is in its ON interval
// decides. A still picture does not apply blink processes.
struct BlinkProcess {
  Index from = 0;
  Index to = 0;
  uint8_t on_tenths = 5;
  uint8_t off_tenths = 5;
  double start = 0;
  double end = std::numeric_limits<double>::infinity();
};

struct DisplayList {
  // y from 0 to display_height is shown: the interpreter sets the profile's;
  // a list made by hand shows the standard's 6144.
  int32_t display_height = 6144;
  ColourMap initial_map{};  // the default map
  ColourMap final_map{};    // the map at the end of the stream
  std::vector<Op> ops;
  std::vector<Point> points;     // vertices of Polyline and Area ops
  std::vector<char32_t> text;    // code points of Glyph cells
  std::vector<Grid> grids;       // DRCS patterns and masks, never changed once added
                                 // (ops streamed to a sink may find a place used again)
  std::vector<ArcShape> arcs;
  std::vector<BlinkProcess> blinks;  // in the order they were defined
  double end_time = 0;           // arrival of the last byte, waits included
};

}  // namespace render
