// The grant check: exact command names, view-label globs, and own pages for local grants.

#include <gtest/gtest.h>

#include "host/host.h"

namespace {

using host::CommandGrant;
using host::GrantTable;

// One glob pattern for view labels, a label, and whether the pattern admits it.
struct GlobCase {
  const char* pattern;
  const char* label;
  bool matches;
};
void PrintTo(const GlobCase& c, std::ostream* os) { *os << c.pattern << " ~ " << c.label; }

class ViewPatterns : public ::testing::TestWithParam<GlobCase> {};

// A single local grant for cmd with the pattern as its only view, checked from an own page, so the
// pattern alone decides each case.
TEST_P(ViewPatterns, MatchWholeLabel) {
  const GlobCase& c = GetParam();
  GrantTable grants{{"cmd", {CommandGrant{true, {}, {c.pattern}}}}};
  EXPECT_EQ(host::command_allowed(grants, "cmd", c.label, true), c.matches)
      << "pattern " << c.pattern << " label " << c.label;
}

// Patterns match the whole label and are case-sensitive; * takes any run, even an empty one; ?
// takes one character; brackets take a set or range, negated by ! or ^; a ] first in brackets is
// literal; and an unclosed [ is matched as itself.
INSTANTIATE_TEST_SUITE_P(Cases, ViewPatterns,
                         ::testing::Values(GlobCase{"toolbar", "toolbar", true},
                                           GlobCase{"toolbar", "toolbar2", false},
                                           GlobCase{"toolbar", "tool", false},
                                           GlobCase{"toolbar", "Toolbar", false},
                                           GlobCase{"tool*", "toolbar", true},
                                           GlobCase{"*bar", "toolbar", true},
                                           GlobCase{"*", "", true},
                                           GlobCase{"a*b*c", "axxbyyc", true},
                                           GlobCase{"a*b*c", "axxbyyc!", false},
                                           GlobCase{"a*b*c", "acb", false},
                                           GlobCase{"t?olbar", "toolbar", true},
                                           GlobCase{"t?olbar", "tolbar", false},
                                           GlobCase{"[st]hortcuts", "shortcuts", true},
                                           GlobCase{"[!s]hortcuts", "shortcuts", false},
                                           GlobCase{"[^s]hortcuts", "thortcuts", true},
                                           GlobCase{"[a-c]x", "bx", true},
                                           GlobCase{"[a-c]x", "dx", false},
                                           GlobCase{"[]]", "]", true},
                                           GlobCase{"[ab", "[ab", true},
                                           GlobCase{"*[0-9]", "panel7", true},
                                           GlobCase{"*[0-9]", "panel", false}));

// Command names are looked up exactly: a changed case, a trailing space or an ungranted name is
// refused even from the granted view.
TEST(CommandAllowed, CommandNamesMatchExactly) {
  GrantTable grants{{"nav_go", {CommandGrant{true, {}, {"toolbar"}}}}};
  EXPECT_TRUE(host::command_allowed(grants, "nav_go", "toolbar", true));
  EXPECT_FALSE(host::command_allowed(grants, "Nav_go", "toolbar", true));
  EXPECT_FALSE(host::command_allowed(grants, "nav_go ", "toolbar", true));
  EXPECT_FALSE(host::command_allowed(grants, "open_update", "toolbar", true));
}

// A grant whose first field is true admits only from an own page; with false it admits whatever
// the page is.
TEST(CommandAllowed, LocalGrantNeedsAnOwnPage) {
  GrantTable grants{{"nav_go", {CommandGrant{true, {}, {"toolbar"}}}}};
  EXPECT_FALSE(host::command_allowed(grants, "nav_go", "toolbar", false));

  GrantTable remote{{"nav_go", {CommandGrant{false, {}, {"toolbar"}}}}};
  EXPECT_TRUE(host::command_allowed(remote, "nav_go", "toolbar", false));
}

// A command may carry several grants, and a view admitted by any one of them may call it; a view
// in none is refused.
TEST(CommandAllowed, AnyGrantOfTheCommandMayAdmit) {
  GrantTable grants{{"close_shortcuts",
                     {CommandGrant{true, {}, {"toolbar"}}, CommandGrant{true, {}, {"extmenu", "shortcuts"}}}}};
  EXPECT_TRUE(host::command_allowed(grants, "close_shortcuts", "shortcuts", true));
  EXPECT_TRUE(host::command_allowed(grants, "close_shortcuts", "toolbar", true));
  EXPECT_FALSE(host::command_allowed(grants, "close_shortcuts", "browser", true));
}

}  // namespace
