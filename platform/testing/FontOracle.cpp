/*
 * Writes one "fontfile|em|hex" line per query and runs a Pillow script over them, which prints a
 * width and height per line. Those are read back in query order.
 */
#include "platform/testing/FontOracle.h"

#include <sstream>

#include "platform/runtime/Cp1250.h"
#include "platform/testing/Hex.h"
#include "platform/testing/PythonOracle.h"
#include "platform/winapi/Fonts.h"

namespace testing_support {

std::vector<std::pair<int, int>> FreeTypeExtents(const std::vector<TFontQuery>& queries) {
  std::string input;
  for (const TFontQuery& q : queries)
    input += FontFileForFace(q.face, q.bold, q.italic) + "|" + std::to_string(q.em) + "|" +
             Hex(cp1250::ToUtf8(q.text)) + "\n";
  // BASIC layout with per-character advances summed adds no kerning, and floor(x+0.5) rounds
  // halves up.
  std::string out = RunPython(R"(
import sys, math
from PIL import ImageFont
for line in sys.stdin.read().splitlines():
    path, em, text = line.split('|')
    font = ImageFont.truetype(path, int(em), layout_engine=ImageFont.Layout.BASIC)
    ascent, descent = font.getmetrics()
    advances = sum(font.getlength(c) for c in bytes.fromhex(text).decode('utf-8'))
    print(int(math.floor(advances + 0.5)), ascent + descent)
)",
                              input);
  std::vector<std::pair<int, int>> result;
  std::istringstream in(out);
  int w, h;
  while (in >> w >> h) result.emplace_back(w, h);
  return result;
}

}  // namespace testing_support
