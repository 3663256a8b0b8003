#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "drav/core/textmate.h"
#include "drav/core/thread.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace textmate = drav::core::textmate;

namespace {

using drav::test::slurp;

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Our tokens in the peer's print form: "LINE START END #RRGGBB STYLE SCOPE...".
std::vector<std::string> our_tokens(const textmate::Grammar& g, const textmate::Theme& theme, const std::string& text) {
  std::vector<std::string> out;
  textmate::LineState state;
  std::vector<textmate::ScopedToken> tokens;
  std::size_t pos = 0, n = 0;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    std::string_view line(text.data() + pos, (nl == std::string::npos ? text.size() : nl) - pos);
    tokens.clear();
    state = textmate::tokenize_line(g, theme, line, state, nullptr, &tokens);
    for (const auto& t : tokens) {
      char head[96];
      std::snprintf(head, sizeof head, "%zu %zu %zu #%02X%02X%02X %d", n, t.begin, t.end, t.color.r, t.color.g,
                    t.color.b, t.font_style);
      std::string l = head;
      for (const auto& s : t.scopes) l += " " + s;
      out.push_back(std::move(l));
    }
    ++n;
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return out;
}

struct OracleCase {
  const char* grammar;  // a built-in name, or a fixture grammar file under tests/fixtures/textmate
  const char* file;
  bool all;  // every token must agree
};

const std::string kFixtures = std::string(DRAV_SOURCE_DIR) + "/tests/fixtures/textmate/";

struct PeerCase {
  std::string grammar, theme, file;
};

// The node peer over a set of cases in one run (its start-up and each grammar's compiling are
// most of its time), working in the background while ours are worked out; `wait` gives its
// tokens case by case.
class PeerTokens {
 public:
  explicit PeerTokens(const std::vector<PeerCase>& cases) : count_(cases.size()) {
    std::string cmd = "node '" + std::string(DRAV_SOURCE_DIR) + "/tests/peers/tm_tokens.mjs'";
    for (const auto& c : cases) cmd += " '" + c.grammar + "' '" + c.theme + "' '" + c.file + "'";
    // To a file rather than a pipe, so the peer never waits for us to read.
    pipe_ = ::popen((cmd + " >'" + (dir_ / "out").string() + "'; echo $?").c_str(), "r");
  }
  ~PeerTokens() {
    if (pipe_) ::pclose(pipe_);
  }
  std::vector<std::vector<std::string>> wait() {
    std::vector<std::vector<std::string>> out(count_);
    if (!pipe_) return out;
    char buf[64];
    std::string status;
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe_)) > 0;) status.append(buf, n);
    ::pclose(pipe_);
    pipe_ = nullptr;
    if (status != "0\n") return out;
    const auto lines = lines_of(slurp(dir_ / "out"));
    if (count_ == 1) {
      out[0] = lines;
      return out;
    }
    std::size_t at = count_;
    for (const auto& l : lines)
      if (l.starts_with("= ")) at = std::stoul(l.substr(2));
      else if (at < count_) out[at].push_back(l);
    return out;
  }

 private:
  std::size_t count_;
  drav::test::TempDir dir_;
  FILE* pipe_ = nullptr;
};

}  // namespace

TEST(SyntaxHighlight, AgreesWithVscodeTextmateOnTheCorpus) {
  const OracleCase cases[] = {
      {"rust", "sample.rs", false},       {"python", "sample.py", false},     {"javascript", "sample.js", false},
      {"typescript", "sample.ts", false}, {"tsx", "sample.tsx", false},       {"jsx", "sample.jsx", false},
      {"json", "sample.json", true},      {"shellscript", "sample.sh", false}, {"yaml", "sample.yaml", false},
      {"toml", "sample.toml", true},      {"markdown", "sample.md", false},   {"c", "sample.c", false},
      {"cpp", "sample.cpp", false},       {"go", "sample.go", false},         {"java", "sample.java", false},
      {"html", "sample.html", false},     {"css", "sample.css", false},       {"sql", "sample.sql", false},
      {"diff", "sample.diff", true},      {"grammars/edge.json", "sample.edge", true},
  };
  const std::string src = DRAV_SOURCE_DIR;
  const std::string themes[] = {src + "/libs/core/textmate/node_modules/tm-themes/themes/solarized-light.json",
                                src + "/libs/core/textmate/themes/base16-ocean-dark.json"};
  auto grammar_arg = [](const OracleCase& c) {
    return std::string(c.grammar).ends_with(".json") ? kFixtures + c.grammar : std::string(c.grammar);
  };
  std::vector<PeerCase> peer_cases;
  for (const auto& theme_path : themes)
    for (const auto& c : cases) peer_cases.push_back({grammar_arg(c), theme_path, kFixtures + c.file});
  PeerTokens peer(peer_cases);
  textmate::Registry registry;
  textmate::add_builtin_grammars(registry);
  std::vector<std::vector<std::string>> ours_by_case;
  for (const auto& theme_path : themes) {
    auto theme = textmate::Theme::parse("oracle", slurp(theme_path));
    ASSERT_TRUE(theme.has_value()) << theme_path;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.grammar) + " " + c.file + " " + theme_path);
      const textmate::Grammar* g = nullptr;
      if (grammar_arg(c).ends_with(".json")) {
        auto scope = registry.add_grammar(slurp(grammar_arg(c)));
        ASSERT_TRUE(scope.has_value());
        g = registry.by_scope(*scope);
      } else {
        g = registry.find(c.grammar);
      }
      ASSERT_NE(g, nullptr);
      ours_by_case.push_back(our_tokens(*g, **theme, slurp(kFixtures + c.file)));
    }
  }
  const auto theirs_by_case = peer.wait();
  for (std::size_t k = 0; k < peer_cases.size(); ++k) {
    const OracleCase& c = cases[k % std::size(cases)];
    SCOPED_TRACE(std::string(c.grammar) + " " + c.file + " " + peer_cases[k].theme);
    const auto& theirs = theirs_by_case[k];
    const auto& ours = ours_by_case[k];
    ASSERT_GT(theirs.size(), 10u) << "the node peer printed nothing: run scripts/install-deps";
    std::size_t agree = 0;
    std::map<std::string, int> theirs_left;
    for (const auto& t : theirs) ++theirs_left[t];
    for (const auto& o : ours)
      if (auto it = theirs_left.find(o); it != theirs_left.end() && it->second > 0) {
        --it->second;
        ++agree;
      } else {
        ADD_FAILURE() << "only ours: " << o;  // every difference shows in the log
      }
    for (const auto& [t, left] : theirs_left)
      if (left > 0) std::printf("only vscode-textmate: %s\n", t.c_str());
    const double share = static_cast<double>(agree) / static_cast<double>(theirs.size());
    if (c.all) EXPECT_EQ(agree, theirs.size());
    else EXPECT_GE(share, 0.99);
  }
}

// Every token of a large text of real C++ (this repository's own sources, spread over its
// folders, with the long line comments, raw strings, templates, macros and regexes they hold)
// is vscode-textmate's, byte for byte and colour for colour, in the printed documents' theme and
// in one with font styles: the colours cannot drift while the tokeniser is made faster.
TEST(SyntaxHighlight, LargeCppTokensAreVscodeTextmatesExactly) {
  const std::string src = DRAV_SOURCE_DIR;
  std::vector<std::filesystem::path> files;
  for (const char* dir : {"libs", "apps"})
    for (const auto& e : std::filesystem::recursive_directory_iterator(src + "/" + dir)) {
      const auto ext = e.path().extension();
      if (e.is_regular_file() && (ext == ".cpp" || ext == ".h") &&
          e.path().string().find("node_modules") == std::string::npos)
        files.push_back(e.path());
    }
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 100u);
  std::string text = slurp(kFixtures + "sample.cpp");
  // Every ninth file, so the text crosses many folders rather than a few neighbours.
  for (std::size_t i = 0; i < files.size() && text.size() < 200000; i += 9) {
    text += slurp(files[i].string());
    if (text.back() != '\n') text += '\n';
  }
  ASSERT_GT(std::count(text.begin(), text.end(), '\n'), 4000);
  const std::string path = std::string(DRAV_BINARY_DIR) + "/textmate_large_cpp.cpp";
  std::ofstream(path, std::ios::binary) << text;
  const auto* g = textmate::builtin_grammars().find("cpp");
  ASSERT_NE(g, nullptr);
  const std::string theme_paths[] = {src + "/libs/core/textmate/themes/base16-ocean-dark.json",
                                     src + "/libs/core/textmate/node_modules/tm-themes/themes/solarized-light.json"};
  PeerTokens peer({{"cpp", theme_paths[0], path}, {"cpp", theme_paths[1], path}});
  std::vector<std::vector<std::string>> ours_by_theme;
  for (const std::string& theme_path : theme_paths) {
    auto theme = textmate::Theme::parse("oracle", slurp(theme_path));
    ASSERT_TRUE(theme.has_value()) << theme_path;
    ours_by_theme.push_back(our_tokens(*g, **theme, text));
  }
  const auto theirs_by_theme = peer.wait();
  for (std::size_t k = 0; k < std::size(theme_paths); ++k) {
    SCOPED_TRACE(theme_paths[k]);
    const auto& theirs = theirs_by_theme[k];
    const auto& ours = ours_by_theme[k];
    ASSERT_GT(theirs.size(), 40000u) << "the node peer printed too little: run scripts/install-deps";
    std::size_t first_diff = 0;
    while (first_diff < ours.size() && first_diff < theirs.size() && ours[first_diff] == theirs[first_diff])
      ++first_diff;
    EXPECT_EQ(ours.size(), theirs.size());
    if (first_diff < ours.size() || first_diff < theirs.size())
      ADD_FAILURE() << "first difference at token " << first_diff << "\n  ours:            "
                    << (first_diff < ours.size() ? ours[first_diff] : "(none)")
                    << "\n  vscode-textmate: " << (first_diff < theirs.size() ? theirs[first_diff] : "(none)");
  }
  std::filesystem::remove(path);
}

TEST(SyntaxHighlight, LooksUpByNameThenAliasIgnoringAsciiCase) {
  const struct {
    const char* token;
    const char* scope;  // nullptr: none
  } cases[] = {
      {"rust", "source.rust"},  {"RS", "source.rust"},        {"TypeScript", "source.ts"}, {"ts", "source.ts"},
      {"tsx", "source.tsx"},    {"py", "source.python"},      {"sh", "source.shell"},     {"Bash", "source.shell"},
      {"yml", "source.yaml"},   {"md", "text.html.markdown"}, {"h", "source.c"},          {"hpp", "source.cpp"},
      {"json", "source.json"},  {"diff", "source.diff"},      {"nothing", nullptr},       {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto* g = textmate::builtin_grammars().find(c.token);
    if (c.scope == nullptr) {
      EXPECT_EQ(g, nullptr) << c.token;
    } else {
      ASSERT_NE(g, nullptr) << c.token;
      EXPECT_EQ(g->scope_name(), c.scope) << c.token;
    }
  }
  // Compiled once per process: the same grammar object every time.
  EXPECT_EQ(textmate::builtin_grammars().find("rust"), textmate::builtin_grammars().find("rs"));
}

TEST(SyntaxHighlight, BuiltInThemesCarryTheirPalettes) {
  const struct {
    const char* name;
    textmate::Rgb fg, bg;
  } cases[] = {
      {"base16-ocean.dark", {0xc0, 0xc5, 0xce}, {0x2b, 0x30, 0x3b}},
      {"base16-ocean.light", {0x4f, 0x5b, 0x66}, {0xef, 0xf1, 0xf5}},
      {"base16-mocha.dark", {0xd0, 0xc8, 0xc6}, {0x3b, 0x32, 0x28}},
      {"Solarized (light)", {0x65, 0x7b, 0x83}, {0xfd, 0xf6, 0xe3}},
  };
  for (const auto& c : cases) {
    auto t = textmate::builtin_theme(c.name);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(t->foreground(), c.fg) << c.name;
    EXPECT_EQ(t->background(), c.bg) << c.name;
  }
  EXPECT_EQ(textmate::builtin_theme("Solarized (dark)"), nullptr);
}

TEST(SyntaxHighlight, TextInPiecesEqualsTheWholeText) {
  // Block comments and strings that run across many lines, so cuts fall inside them.
  std::string text;
  const std::string sample = slurp(kFixtures + "sample.rs");
  while (std::count(text.begin(), text.end(), '\n') < 20000) text += sample + "/* open\n" + "still comment\n */\n";
  const auto* g = textmate::builtin_grammars().find("rust");
  auto theme = textmate::builtin_theme("base16-ocean.dark");
  ASSERT_NE(g, nullptr);
  const auto whole = textmate::highlight_text(*g, *theme, text);
  std::vector<textmate::TokenRun> joined;
  textmate::LineState state;
  std::size_t start = 0, pieces = 0;
  while (start < text.size()) {
    std::size_t end = text.size();
    if (start + 4096 < text.size()) end = text.find('\n', start + 4096) + 1;
    auto part = textmate::highlight_text(*g, *theme, std::string_view(text).substr(start, end - start), state);
    state = part.end_state;
    for (auto r : part.runs) {
      r.begin += start;
      r.end += start;
      if (!joined.empty() && joined.back().end == r.begin && joined.back().color == r.color &&
          joined.back().font_style == r.font_style)
        joined.back().end = r.end;
      else joined.push_back(r);
    }
    start = end;
    ++pieces;
  }
  EXPECT_GT(pieces, 100u);
  EXPECT_EQ(joined, whole.runs);
  EXPECT_EQ(state, whole.end_state);
}

TEST(SyntaxHighlight, RefusesGrammarsAndThemesThatAreNotJson) {
  textmate::Registry r;
  EXPECT_FALSE(r.add_grammar("{not json").has_value());
  EXPECT_FALSE(r.add_grammar(R"({"patterns": []})").has_value());  // no scopeName
  EXPECT_FALSE(textmate::Theme::parse("x", "[1,").has_value());
}

namespace {

std::vector<std::vector<textmate::TokenRun>> runs_one_by_one(const textmate::Grammar& g, const textmate::Theme& theme,
                                                             const std::vector<std::string_view>& lines) {
  std::vector<std::vector<textmate::TokenRun>> out(lines.size());
  textmate::LineState state;
  for (std::size_t i = 0; i < lines.size(); ++i) state = textmate::tokenize_line(g, theme, lines[i], state, &out[i]);
  return out;
}

std::vector<std::string_view> split_lines(const std::string& text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    out.emplace_back(text.data() + pos, (nl == std::string::npos ? text.size() : nl) - pos);
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return out;
}

}  // namespace

// Stretches tokenised on several threads from a guessed state give the lines' runs exactly as
// one thread does, also where the guess is wrong: inside namespaces, strings and comments that
// run over a stretch's start, a comment longer than a stretch (so a stretch is first mended from
// a state its neighbour's mending then changes), and a text that never comes back to the top.
TEST(SyntaxHighlight, LinesOnSeveralThreadsEqualOneThread) {
  const std::string cpp = slurp(kFixtures + "sample.cpp");
  const std::string rs = slurp(kFixtures + "sample.rs");
  const std::string py = slurp(kFixtures + "sample.py");
  const std::string md = slurp(kFixtures + "sample.md");
  std::string long_comment;
  while (std::count(long_comment.begin(), long_comment.end(), '\n') < 700) long_comment += cpp;
  long_comment += "/* runs on\n";
  for (int i = 0; i < 1200; ++i) long_comment += " * int x = \"not code\"; namespace {\n";
  long_comment += " */\n";
  const struct {
    const char* grammar;
    std::string unit;  // repeated to some 1,500 lines: eight stretches of under 200 lines, three of 500
    std::string head;  // once, before the repeats
  } cases[] = {
      {"cpp", "namespace outer {\n" + cpp + "\n}  // namespace outer\n", ""},
      {"cpp", cpp, "/* never closed\n"},
      {"cpp", cpp, long_comment},
      {"rust", rs + "/* open\nstill comment\n */\n", ""},
      {"python", py + "x = \"\"\"runs on\nover lines\n\"\"\"\n", ""},
      {"markdown", md + "```cpp\nint x = 1;\n", ""},
  };
  auto theme = textmate::builtin_theme("base16-ocean.dark");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.grammar) + " " + c.head.substr(0, 60));
    const auto* g = textmate::builtin_grammars().find(c.grammar);
    ASSERT_NE(g, nullptr);
    std::string text = c.head;
    while (std::count(text.begin(), text.end(), '\n') < 1500) text += c.unit;
    const auto lines = split_lines(text);
    const auto one = runs_one_by_one(*g, *theme, lines);
    for (unsigned threads : {1u, 3u, 8u}) {
      const auto many = textmate::tokenize_lines(*g, *theme, lines, threads);
      ASSERT_TRUE(many.has_value()) << threads;
      ASSERT_EQ(many->size(), one.size());
      for (std::size_t i = 0; i < one.size(); ++i) ASSERT_EQ((*many)[i], one[i]) << "line " << i << " " << threads;
    }
  }
}

// A system that refuses the threads still gets every line, tokenised on the calling thread.
TEST(SyntaxHighlight, LinesWithoutThreadsStillAllComeBack) {
  std::string text = "/* opens\n";
  const std::string cpp = slurp(kFixtures + "sample.cpp");
  while (std::count(text.begin(), text.end(), '\n') < 2000) text += cpp;
  const auto lines = split_lines(text);
  const auto* g = textmate::builtin_grammars().find("cpp");
  auto theme = textmate::builtin_theme("base16-ocean.dark");
  const auto one = runs_one_by_one(*g, *theme, lines);
  drav::core::testing::refuse_thread_starts("tm-stretch");
  const auto many = textmate::tokenize_lines(*g, *theme, lines, 8);
  drav::core::testing::refuse_thread_starts("");
  ASSERT_TRUE(many.has_value());
  EXPECT_EQ(*many, one);
}

TEST(SyntaxHighlight, LinesOnSeveralThreadsStopWhenAsked) {
  const std::string cpp = slurp(kFixtures + "sample.cpp");
  std::string text;
  while (std::count(text.begin(), text.end(), '\n') < 3000) text += cpp;
  const auto lines = split_lines(text);
  const auto* g = textmate::builtin_grammars().find("cpp");
  auto theme = textmate::builtin_theme("base16-ocean.dark");
  EXPECT_FALSE(textmate::tokenize_lines(*g, *theme, lines, 4, [] { return true; }).has_value());
  std::atomic<int> asked{0};
  EXPECT_FALSE(textmate::tokenize_lines(*g, *theme, lines, 4, [&] { return ++asked > 500; }).has_value());
  EXPECT_LT(asked.load(), 3000);
}

namespace {

// The built-in grammars' files as the package installs them, read at once into a registry.
const std::string kGrammarFiles =
    std::string(DRAV_SOURCE_DIR) + "/libs/core/textmate/node_modules/tm-grammars/grammars/";
const char* const kBuiltinFiles[] = {"rust",        "python", "javascript", "typescript", "tsx", "jsx", "json",
                                     "shellscript", "yaml",   "toml",       "markdown",   "c",   "cpp", "cpp-macro",
                                     "regexp",      "go",     "java",       "html",       "css", "sql", "diff"};

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

// The built-in grammars are read only when first used: looking up Rust reads Rust's file alone,
// and a grammar that includes others reads those as it is compiled. What is read late gives the
// same names and, over the corpus (grammars that embed others among them), the same tokens as
// the files read all at once; several threads asking first at the same time get them too.
TEST(SyntaxHighlight, GrammarsReadWhenFirstUsedMatchTheirFilesReadAtOnce) {
  textmate::Registry eager;
  for (const char* file : kBuiltinFiles) ASSERT_TRUE(eager.add_grammar(slurp(kGrammarFiles + file + ".json"))) << file;
  textmate::Registry lazy;
  textmate::add_builtin_grammars(lazy);
  EXPECT_TRUE(lazy.read_scopes().empty());
  ASSERT_NE(lazy.find("rs"), nullptr);
  EXPECT_EQ(lazy.read_scopes(), std::vector<std::string>{"source.rust"});
  ASSERT_NE(lazy.find("html"), nullptr);  // embeds CSS and JavaScript
  EXPECT_EQ(sorted(lazy.read_scopes()),
            (std::vector<std::string>{"source.css", "source.js", "source.rust", "text.html.basic"}));

  for (const char* file : kBuiltinFiles) {
    SCOPED_TRACE(file);
    const textmate::Grammar* want = eager.find(file);
    const textmate::Grammar* got = lazy.find(file);
    ASSERT_NE(want, nullptr);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->scope_name(), want->scope_name());
    EXPECT_EQ(got->name(), want->name());
  }

  const struct {
    const char* grammar;
    const char* file;
  } cases[] = {{"rust", "sample.rs"}, {"python", "sample.py"}, {"markdown", "sample.md"},    {"html", "sample.html"},
               {"cpp", "sample.cpp"}, {"tsx", "sample.tsx"},   {"shellscript", "sample.sh"}, {"diff", "sample.diff"}};
  auto theme = textmate::builtin_theme("base16-ocean.dark");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grammar);
    const std::string text = slurp(kFixtures + c.file);
    EXPECT_EQ(our_tokens(*lazy.find(c.grammar), *theme, text), our_tokens(*eager.find(c.grammar), *theme, text));
  }

  // A fresh registry, first asked from several threads at once.
  textmate::Registry racing;
  textmate::add_builtin_grammars(racing);
  const std::string md = slurp(kFixtures + "sample.md");
  const auto want = our_tokens(*eager.find("markdown"), *theme, md);
  std::vector<std::vector<std::string>> got(6);
  {
    std::vector<drav::core::JoinedThread> threads;
    for (std::size_t i = 0; i < got.size(); ++i) {
      auto t = drav::core::spawn_joined("tm-first-use", [&, i] {
        if (const auto* g = racing.find(i % 2 ? "md" : "markdown")) got[i] = our_tokens(*g, *theme, md);
      });
      ASSERT_TRUE(t.has_value());
      threads.push_back(std::move(*t));
    }
  }
  for (const auto& g : got) EXPECT_EQ(g, want);
}

// A grammar added unread whose file turns out not to be JSON, or to be another scope's, is found
// as none (and logged), as it would have been refused when added; the others still work.
TEST(SyntaxHighlight, AnUnreadGrammarThatCannotBeReadIsFoundAsNone) {
  textmate::Registry r;
  const std::string rust = slurp(kGrammarFiles + "rust.json");
  r.add_unread_grammar("{not json", "source.broken", "broken");
  r.add_unread_grammar(rust, "source.other", "other");
  r.add_unread_grammar(rust, "source.rust", "rust", {"rs"});
  EXPECT_EQ(r.find("broken"), nullptr);
  EXPECT_EQ(r.find("other"), nullptr);
  EXPECT_EQ(r.by_scope("source.other"), nullptr);
  const auto* g = r.find("rs");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->scope_name(), "source.rust");
  EXPECT_EQ(r.read_scopes(), std::vector<std::string>{"source.rust"});
}
