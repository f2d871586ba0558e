/*
 * Tests the build tool that turns a folder of UI files into a compiled page table, together with
 * the HTML scanner and hash function it shares with the context tests. The scanner cases pin which
 * text counts as an inline script, treating comments, raw-text elements and attributes as an HTML
 * tokenizer would. The fixture class runs the real tool as a subprocess over a temporary folder.
 * It then checks the exit status, the error output and whether the output file was written.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixture_pages.h"
#include "html_scripts.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(InlineScripts, FindsTheTextOfEveryInlineScriptAsAParserWould) {
  struct Case {
    const char* name;
    std::string html;
    std::vector<std::string> scripts;
  };
  // Expected texts are exact, whitespace included. Text inside comments, style, title, textarea
  // and attribute values never opens a script. A "/" before ">" still opens one. "</scripts>" does
  // not close a script, because the end tag name must be followed by a delimiter.
  const Case cases[] = {
      {"none", "<p>no scripts</p>", {}},
      {"plain", "<script>a()</script>", {"a()"}},
      {"text kept exactly", "<script>\n  a();\n\t</script>", {"\n  a();\n\t"}},
      {"empty", "<script></script>", {""}},
      {"order", "<script>1</script><p></p><script>2</script>", {"1", "2"}},
      {"external skipped", "<script src=\"a.js\"></script><script>b</script>", {"b"}},
      {"external in any case", "<script SRC='a.js'></script><script Src=a.js defer></script>", {}},
      {"data-src is not src", "<script data-src=\"a.js\">c</script>", {"c"}},
      {"tag name in any case", "<SCRIPT>d</SCRIPT><ScRiPt>e</sCrIpT>", {"d", "e"}},
      {"quoted '>' in an attribute", "<script data-x=\"a>b\" data-y='>'>f</script>", {"f"}},
      {"attributes over lines", "<script\n  type=\"module\"\n>g</script>", {"g"}},
      {"end tag with space", "<script>h</script >", {"h"}},
      {"not a script tag", "<scripts>i</scripts><scriptx>j</scriptx>", {}},
      {"end tag needs a delimiter", "<script>k</scripts></script>", {"k</scripts>"}},
      {"markup inside a script", "<script>let s = '<b>' + '<!--';</script>", {"let s = '<b>' + '<!--';"}},
      {"commented out", "<!-- <script>x</script> --><script>l</script>", {"l"}},
      {"empty comments", "<!--><script>m</script><!---><script>n</script>", {"m", "n"}},
      {"style text", "<style>/* <script>x</script> */</style><script>o</script>", {"o"}},
      {"title text", "<title><script>x</script></title><script>p</script>", {"p"}},
      {"textarea text", "<textarea><script>x</script></textarea>", {}},
      {"self-closing syntax still opens", "<script/>q</script>", {"q"}},
      {"markup in another tag's attribute", "<div title=\"<script>x</script>\"></div><script>r</script>", {"r"}},
      {"text that only looks like a tag", "<p>a < b, 1<2</p><script>s</script>", {"s"}},
  };
  for (const Case& c : cases) {
    // The scanner returns views into c.html, so they are copied into strings while the case is
    // still alive.
    const std::vector<std::string_view> found = tools::inline_script_texts(c.html);
    EXPECT_EQ(std::vector<std::string>(found.begin(), found.end()), c.scripts) << c.name;
  }
}

TEST(InlineScripts, AScriptThatIsNeverClosedIsAnError) {
  // Input ending inside the script text, inside the opening tag, or inside a quoted attribute
  // throws std::runtime_error instead of returning a partial list.
  for (const char* html : {"<script>a()", "<script", "<script src=\"a.js\"", "<p><script type='x"}) {
    EXPECT_THROW(tools::inline_script_texts(html), std::runtime_error) << html;
  }
}

TEST(InlineScripts, HashIsTheCspSha256SourceOfTheText) {
  // The result is the quoted CSP source form, even for empty text. The second value is the one
  // expected for the fixture page's first script.
  EXPECT_EQ(tools::csp_script_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(tools::csp_script_hash("alert('Hello, world.');"), "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='");
}

// Runs the embedder over files written into a fresh folder.
class Embedder : public ::testing::Test {
 protected:
  // Only ui/ is created as the root. The output table and the error file sit beside it in dir_, so
  // neither lands inside the folder being embedded.
  void SetUp() override { fs::create_directory(dir_ / "ui"); }
  void write(const std::string& name, const std::string& bytes) { temp_.write(fs::path("ui") / name, bytes); }

  // The tool's exit status; its error output is kept in errors_.
  int run(const std::vector<std::string>& files) {
    // Keys are formed relative to --root, which is how ui/index.html becomes "/index.html"; the
    // files to embed follow as separate arguments.
    std::string command = std::string(OB_EMBED_PAGES_TOOL) + " --root " + (dir_ / "ui").string() + " --out " +
                          out().string() + " --namespace t --function pages";
    for (const std::string& f : files) command += " " + f;
    // Standard error goes to a file so it can be read back once std::system returns.
    command += " 2>" + (dir_ / "errors").string();
    const int status = std::system(command.c_str());
    errors_ = fixture::read_bytes(dir_ / "errors");
    // On POSIX std::system returns a wait status. A run ended by a signal maps to -1, so it still
    // compares unequal to 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path in_ui(const std::string& name) const { return dir_ / "ui" / name; }
  fs::path out() const { return dir_ / "table.cpp"; }

  // Declared before dir_ so it is constructed first: dir_ reads its path during member
  // initialisation, and declaration order decides that.
  obtest::TempFolder temp_{"ob-embed"};
  const fs::path dir_ = temp_.path();
  std::string errors_;
};

TEST_F(Embedder, RefusesAPageWithACarriageReturn) {
  write("index.html", "<!doctype html>\r\n<script>a()</script>\r\n");
  // A carriage return anywhere in the page fails the run, and the failed run must leave no table
  // file behind.
  EXPECT_NE(run({in_ui("index.html").string()}), 0);
  EXPECT_NE(errors_.find("index.html contains a carriage return"), std::string::npos) << errors_;
  EXPECT_FALSE(fs::exists(out()));
}

TEST_F(Embedder, RefusesAPageWithAnUnclosedScript) {
  write("index.html", "<!doctype html>\n<script>a()\n");
  EXPECT_NE(run({in_ui("index.html").string()}), 0);
  EXPECT_NE(errors_.find("index.html: a script element is never closed"), std::string::npos) << errors_;
  EXPECT_FALSE(fs::exists(out()));
}

TEST_F(Embedder, RefusesAFileOutsideTheRoot) {
  // Written straight into dir_, beside ui/, so the file exists but lies outside --root.
  std::ofstream(dir_ / "stray.html") << "<p>\n";
  EXPECT_NE(run({(dir_ / "stray.html").string()}), 0);
  EXPECT_NE(errors_.find("is not inside"), std::string::npos) << errors_;
}

TEST_F(Embedder, EmbedsBinaryFilesWhateverBytesTheyHold) {
  write("index.html", "<!doctype html>\n<script>a()</script>\n");
  // The PNG signature, a NUL and a lone carriage return: this binary file is accepted despite the
  // carriage return, and the NUL must survive embedding.
  write("logo.png", std::string("\x89PNG\r\n\x1a\n\0\r", 10));
  ASSERT_EQ(run({in_ui("index.html").string(), in_ui("logo.png").string()}), 0) << errors_;
  const std::string table = fixture::read_bytes(out());
  // The generated source is only searched as text, for the quoted keys and for the page's script
  // hash.
  EXPECT_NE(table.find("\"/index.html\""), std::string::npos);
  EXPECT_NE(table.find("\"/logo.png\""), std::string::npos);
  EXPECT_NE(table.find(tools::csp_script_hash("a()")), std::string::npos);
}

}  // namespace
