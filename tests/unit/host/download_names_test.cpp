// The names downloads are saved under: a hostile suggestion never leaves the download folder, hides
// the file or carries control characters, and a taken name gets a number before its extension.

#include <gtest/gtest.h>

#include <string>

#include "host/download_names.h"

namespace {

// A suggested download name and the exact name it must be saved under.
struct NameCase {
  std::string suggested;
  std::string saved;
};

class SafeDownloadName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeDownloadName, IsOnePlainFileName) {
  EXPECT_EQ(host::safe_download_name(GetParam().suggested), GetParam().saved);
}

// Path separators become underscores, leading dots are dropped, control characters and bytes that
// are not valid text become underscores, and a name left empty, ".", or ".." becomes download;
// "../../x" loses its leading dots and becomes "_.._x".
INSTANTIATE_TEST_SUITE_P(Suggestions, SafeDownloadName,
                         ::testing::Values(NameCase{"worksheet.pdf", "worksheet.pdf"},
                                           NameCase{"Übung 3 – Lösungen.pdf", "Übung 3 – Lösungen.pdf"},
                                           NameCase{"../../x", "_.._x"}, NameCase{"..\\..\\boot.ini", "_.._boot.ini"},
                                           NameCase{"/etc/passwd", "_etc_passwd"}, NameCase{".bashrc", "bashrc"},
                                           NameCase{"...profile", "profile"},
                                           NameCase{"a\nb\tc\x7f"
                                                    "d\xc2\x85"
                                                    "e.txt",
                                                    "a_b_c_d_e.txt"},
                                           NameCase{"bad\xff\xfe.txt", "bad__.txt"}, NameCase{"", "download"},
                                           NameCase{".", "download"}, NameCase{"..", "download"}));

// A 301-byte base name plus an extension is too long, so the base is cut, the extension kept.
TEST(SafeDownloadName, AnOverlongNameIsCutOnACharacterBoundaryAndKeepsItsExtension) {
  std::string long_base = "a";
  for (int i = 0; i < 150; ++i) long_base += "é";  // two bytes each, so byte 196 is inside one
  const std::string saved = host::safe_download_name(long_base + ".pdf");
  // The expected base is the first 195 bytes: the leading a plus 97 two-byte characters, since one
  // more byte would split the 98th.
  EXPECT_EQ(saved, long_base.substr(0, 195) + ".pdf");
}

// A file name, the number to add, and the name expected.
struct NumberCase {
  std::string name;
  unsigned n;
  std::string numbered;
};

class NumberedDownloadName : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberedDownloadName, PutsTheNumberBeforeTheExtension) {
  EXPECT_EQ(host::numbered_download_name(GetParam().name, GetParam().n), GetParam().numbered);
}

// Number 0 leaves the name unchanged; otherwise " (n)" goes before the last extension only, so
// archive.tar.gz keeps .tar in the base, and a name without a dot gets it at the end.
INSTANTIATE_TEST_SUITE_P(Names, NumberedDownloadName,
                         ::testing::Values(NumberCase{"report.pdf", 0, "report.pdf"},
                                           NumberCase{"report.pdf", 1, "report (1).pdf"},
                                           NumberCase{"report.pdf", 12, "report (12).pdf"},
                                           NumberCase{"archive.tar.gz", 1, "archive.tar (1).gz"},
                                           NumberCase{"README", 2, "README (2)"}));

}  // namespace
