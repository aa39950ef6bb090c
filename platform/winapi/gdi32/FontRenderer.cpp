// FreeType faces, sized fonts and their glyphs, and the mapping of face names onto the machine's fonts.
#include "platform/winapi/gdi32/FontRenderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include "platform/runtime/Cp1250.h"
#include "platform/winapi/gdi32/Raster.h"

namespace {

// Folders searched for the font files, first match wins.
const char* const kFontFolders[] = {"/usr/share/fonts/truetype/liberation/", "/usr/share/fonts/truetype/liberation2/"};

enum class Family { Sans, Serif, Mono };

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

Family FamilyOf(const std::string& face) {
  static const char* const kMono[] = {"courier", "courier new", "fixedsys", "terminal", "lucida console", "consolas"};
  static const char* const kSerif[] = {"times new roman", "times", "ms serif", "georgia", "serif", "garamond"};
  std::string name = LowerAscii(face);
  for (const char* m : kMono)
    if (name == m) return Family::Mono;
  for (const char* s : kSerif)
    if (name == s) return Family::Serif;
  return Family::Sans;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FT_Library Library() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return library;
}

// Open faces by file name; a file that does not open is remembered as missing.
FT_Face FaceOf(const std::string& file) {
  static std::map<std::string, FT_Face>* faces = new std::map<std::string, FT_Face>;
  auto it = faces->find(file);
  if (it != faces->end()) return it->second;
  FT_Face face = nullptr;
  if (Library() && !file.empty() && FT_New_Face(Library(), file.c_str(), 0, &face) != 0) face = nullptr;
  faces->emplace(file, face);
  return face;
}

long Round26(long v) { return (v + 32) & -64; }

constexpr int kMaxEm = 512;
constexpr size_t kMaxSizedFonts = 64;

// Sets a face's pixel size unless it has it already (setting a size may run the font's program).
void UseSize(FT_Face face, int em) {
  static std::map<FT_Face, int>* current = new std::map<FT_Face, int>;
  int& size = (*current)[face];
  if (size == em) return;
  if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(em)) == 0) size = em;
}

using Key = std::tuple<std::string, int, int, bool, bool, bool>;

}  // namespace

std::string FontFileForFace(const std::string& face, bool bold, bool italic) {
  static const char* const kBase[] = {"LiberationSans", "LiberationSerif", "LiberationMono"};
  std::string style = bold && italic ? "BoldItalic" : bold ? "Bold" : italic ? "Italic" : "Regular";
  std::string name = std::string(kBase[int(FamilyOf(face))]) + "-" + style + ".ttf";
  for (const char* folder : kFontFolders)
    if (IsFile(folder + name)) return folder + name;
  return {};
}

LOGFONTA DefaultLogFont() {
  LOGFONTA f{};
  f.lfHeight = -11;
  f.lfWeight = FW_NORMAL;
  f.lfCharSet = DEFAULT_CHARSET;
  std::strcpy(f.lfFaceName, "MS Sans Serif");
  return f;
}

LOGFONTA SelectedFont(HDC dc) {
  auto* context = FindGdi<DeviceContext>(dc);
  if (!context) return DefaultLogFont();
  auto* font = FindGdi<FontObject>(CurrentObject(*context, OBJ_FONT));
  return font ? font->font : DefaultLogFont();
}

SizedFont& SizedFontFor(const LOGFONTA& logFont) {
  static std::map<Key, std::unique_ptr<SizedFont>>* sized = new std::map<Key, std::unique_ptr<SizedFont>>;
  std::string face(logFont.lfFaceName, strnlen(logFont.lfFaceName, LF_FACESIZE));
  bool bold = logFont.lfWeight >= FW_SEMIBOLD, italic = logFont.lfItalic != 0;
  // Heights past any sensible size are clamped, so that a font from data cannot ask for huge glyphs.
  int height = std::clamp<int>(logFont.lfHeight, -kMaxEm, kMaxEm);
  Key key{LowerAscii(face),        height, bold ? FW_BOLD : FW_NORMAL, italic, logFont.lfUnderline != 0,
          logFont.lfStrikeOut != 0};
  if (sized->size() >= kMaxSizedFonts && !sized->count(key)) {
    // Many sizes from data: start the cache afresh (no sized font is held past the call that asked for it).
    sized->clear();
  }
  auto& slot = (*sized)[key];
  if (slot) return *slot;
  slot = std::make_unique<SizedFont>();
  SizedFont& f = *slot;
  f.weight = bold ? FW_BOLD : FW_NORMAL;
  f.italic = italic;
  f.underline = logFont.lfUnderline != 0;
  f.strikeOut = logFont.lfStrikeOut != 0;
  FT_Face ft = FaceOf(FontFileForFace(face, bold, italic));
  int em = height < 0 ? -height : height == 0 ? 11 : 0;
  if (ft && em == 0 && ft->units_per_EM > 0) {
    // A cell height: the em that makes ascent + descent that tall.
    double cell = double(ft->ascender - ft->descender) / ft->units_per_EM;
    em = std::max(1, int(height / cell + 0.5));
  }
  f.em = std::max(em, 1);
  if (!ft) {
    f.ascent = f.em - f.em / 5;
    f.descent = f.em / 5 + 1;
    f.averageWidth = f.maxWidth = f.em / 2;
    return f;
  }
  // One face object serves every size: each sized font sets its size before it loads a glyph.
  UseSize(ft, f.em);
  f.face = ft;
  f.ascent = int(Round26(ft->size->metrics.ascender) >> 6);
  f.descent = int(-Round26(ft->size->metrics.descender) >> 6);
  f.maxWidth = int(Round26(ft->size->metrics.max_advance) >> 6);
  f.averageWidth = int(Round26(f.GlyphOf('x').advance) >> 6);
  return f;
}

const Glyph& SizedFont::GlyphOf(unsigned char c) {
  Glyph& g = glyphs_[c];
  if (loaded_[c]) return g;
  loaded_[c] = true;
  auto* ft = static_cast<FT_Face>(face);
  if (!ft) {
    g.advance = c < 0x20 ? 0 : long(averageWidth) << 6;
    return g;
  }
  if (c < 0x20) return g;
  UseSize(ft, em);
  g.index = FT_Get_Char_Index(ft, FT_ULong(cp1250::ToUnicode(c)));
  if (FT_Load_Glyph(ft, g.index, FT_LOAD_DEFAULT) != 0) return g;
  g.advance = ft->glyph->metrics.horiAdvance;
  if (FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) != 0) return g;
  const FT_Bitmap& bm = ft->glyph->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return g;
  g.left = ft->glyph->bitmap_left;
  g.top = ft->glyph->bitmap_top;
  g.width = int(bm.width);
  g.rows = int(bm.rows);
  g.coverage.resize(size_t(g.width) * size_t(g.rows));
  for (int y = 0; y < g.rows; ++y)
    std::memcpy(g.coverage.data() + size_t(y) * size_t(g.width), bm.buffer + ptrdiff_t(y) * bm.pitch, size_t(g.width));
  return g;
}

int SizedFont::Layout(std::string_view text, std::vector<long>* pens) {
  long pen = 0;
  if (pens) pens->clear();
  for (unsigned char c : text) {
    if (pens) pens->push_back(pen);
    pen += GlyphOf(c).advance;
  }
  return int(Round26(pen) >> 6);
}
