/*
 * Passes a host path to a Pillow script that prints the format, mode, size and RGBA bytes in hex,
 * or "refused" with the error. Warnings count as errors, and the output is parsed back into a
 * TPicture.
 */
#include "platform/testing/PictureOracle.h"

#include <sstream>

#include "platform/testing/Hex.h"
#include "platform/testing/PythonOracle.h"

namespace testing_support {

TPicture ReadPicture(const std::string& hostPath) {
  std::string out = RunPython(R"(
import sys, warnings
from PIL import Image
warnings.simplefilter('error')
try:
    im = Image.open(sys.stdin.read().strip())
    im.load()
except Exception as e:
    print('refused', e)
    sys.exit(0)
print(im.format, im.mode, im.width, im.height)
print(im.convert('RGBA').tobytes().hex())
)",
                              hostPath);
  TPicture p;
  std::istringstream in(out);
  std::string hex;
  // A refusal, or anything that doesn't parse, gives an empty TPicture.
  if (!(in >> p.format >> p.mode >> p.width >> p.height >> hex) || p.format == "refused") return TPicture{};
  std::string bytes = Unhex(hex);
  // Packs each RGBA quad as ARGB, so 10 20 30 FF becomes 0xFF102030, and a trailing partial quad
  // is dropped.
  for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
    auto b = [&](size_t k) { return uint32_t(uint8_t(bytes[i + k])); };
    p.pixels.push_back(b(3) << 24 | b(0) << 16 | b(1) << 8 | b(2));
  }
  return p;
}

}  // namespace testing_support
