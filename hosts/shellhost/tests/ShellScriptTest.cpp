// The shell host's script: places of the click verb.
#include "hosts/shellhost/ShellScript.h"

#include <gtest/gtest.h>

namespace {

// "@100000,1" fails because ReadNumber stops after five digits and then finds a sixth. "@-1,2"
// fails because '-' is not a digit, and "@1,2,3" and "@1,2x" fail because text is left over.
TEST(ShellScript, AClickPlaceIsTwoNumbersAfterAnAt) {
  struct Row {
    const char* name;
    bool place;
    LONG x, y;
  } rows[] = {
      {"@10,5", true, 10, 5},  {"@0,0", true, 0, 0},   {"@99999,1", true, 99999, 1}, {"@100000,1", false, 0, 0},
      {"@", false, 0, 0},      {"@10", false, 0, 0},   {"@10,", false, 0, 0},        {"@,5", false, 0, 0},
      {"@1,2,3", false, 0, 0}, {"@-1,2", false, 0, 0}, {"@1,2x", false, 0, 0},       {"Go", false, 0, 0},
      {"", false, 0, 0},       {"10,5", false, 0, 0},
  };
  for (const Row& r : rows) {
    // The point starts at -7,-7 so that a success which never wrote the point shows up. On failure
    // the point is not checked.
    POINT point{-7, -7};
    EXPECT_EQ(ParseClickPlace(r.name, point), r.place) << r.name;
    if (r.place) {
      EXPECT_EQ(point.x, r.x) << r.name;
      EXPECT_EQ(point.y, r.y) << r.name;
    }
  }
}

}  // namespace
