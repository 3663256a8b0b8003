#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/chrome/external_open.h"
#include "agent/ui/helpers/link_feedback.h"
#include "agent/ui/helpers/links.h"
#include "agent/ui/markdown_view/markdown.h"
#include "agent/ui/markdown_view/highlight.h"
#include "agent/ui/markdown_view/markdown_view.h"
#include "drav/platform/opener.h"
#include "drav/ui/color.h"
#include "support/file_bytes.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/ui_harness.h"
#include "support/x_session.h"

using namespace drav::agent;
using K = MdEvent::Kind;

namespace {

using drav::test::command_output;
using drav::test::slurp;

const std::string kMd = std::string(DRAV_SOURCE_DIR) + "/tests/fixtures/md/";

}  // namespace

TEST(MarkdownView, EventsMatchCmarkGfmOnTheCorpus) {
  for (const char* name : {"reply.md", "structure.md"}) {
    const std::string file = kMd + name;
    const std::string theirs =
        command_output("cmark-gfm -t xml --extension table --extension strikethrough --extension tasklist '" + file + "'");
    ASSERT_FALSE(theirs.empty()) << "cmark-gfm printed nothing: run scripts/install-deps";
    const std::string ours = markdown_events_xml(parse_markdown_events(slurp(file), {.footnotes = false}));
    EXPECT_EQ(ours, theirs) << name;
  }
}

TEST(MarkdownView, FootnotesAreReferencedAndDefined) {
  // References are numbered in the order they are first used; definitions follow the text.
  const std::string text = "A claim[^x] and another[^note].\n\n[^note]: The *second*.\n[^x]: The first.\n";
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE document SYSTEM \"CommonMark.dtd\">\n"
      "<document xmlns=\"http://commonmark.org/xml/1.0\">\n"
      "  <paragraph>\n"
      "    <text xml:space=\"preserve\">A claim</text>\n"
      "    <footnote_reference label=\"1\" />\n"
      "    <text xml:space=\"preserve\"> and another</text>\n"
      "    <footnote_reference label=\"2\" />\n"
      "    <text xml:space=\"preserve\">.</text>\n"
      "  </paragraph>\n"
      "  <footnote_definition>\n"
      "    <paragraph>\n"
      "      <text xml:space=\"preserve\">The first.</text>\n"
      "    </paragraph>\n"
      "  </footnote_definition>\n"
      "  <footnote_definition>\n"
      "    <paragraph>\n"
      "      <text xml:space=\"preserve\">The </text>\n"
      "      <emph>\n"
      "        <text xml:space=\"preserve\">second</text>\n"
      "      </emph>\n"
      "      <text xml:space=\"preserve\">.</text>\n"
      "    </paragraph>\n"
      "  </footnote_definition>\n"
      "</document>\n";
  EXPECT_EQ(markdown_events_xml(parse_markdown_events(text)), expected);
  // Without footnotes the same text is plain paragraphs.
  for (const auto& e : parse_markdown_events(text, {.footnotes = false}))
    EXPECT_NE(e.kind, K::FootnoteReference);
}

TEST(MarkdownView, DeepNestingIsFlattenedNotRecursed) {
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "> ";
  deep += "bottom text\n";
  const auto events = parse_markdown_events(deep);
  int open = 0, most = 0;
  bool text_kept = false;
  for (const auto& e : events) {
    if (e.kind == K::Start) most = std::max(most, ++open);
    if (e.kind == K::End) --open;
    text_kept = text_kept || (e.kind == K::Text && e.text == "bottom text");
  }
  EXPECT_EQ(open, 0);
  EXPECT_LE(most, kMaxMarkdownNesting);
  EXPECT_TRUE(text_kept);
  drav::test::UiHarness h;
  MarkdownViewCache cache = load_syntax_assets();
  h.run(2, [&] { show_markdown(cache, deep, {}, 14, 19, drav::ui::FontFamily::Monospace); });
}

TEST(MarkdownView, ImageAddressesGetTheDefaultSchemeUnlessTheyHaveOne) {
  MarkdownViewOptions o;
  EXPECT_EQ(markdown_image_address("pic.png", o), "file://pic.png");
  EXPECT_EQ(markdown_image_address("https://h/p.png", o), "https://h/p.png");
  o.keep_image_address = true;
  EXPECT_EQ(markdown_image_address("pic.png", o), "pic.png");
  EXPECT_TRUE(markdown_image_is_local("file:///tmp/a.png"));
  EXPECT_FALSE(markdown_image_is_local("https://h/p.png"));
  EXPECT_FALSE(markdown_image_is_local("data:image/png;base64,xx"));
}

TEST(Alerts, QuotesStartingWithAMarkerBecomeAlerts) {
  const AlertSet set = AlertSet::standard();
  auto inner = [](std::string_view md) {
    auto ev = parse_markdown_events(md);
    // The events inside the first quote.
    return std::vector<MdEvent>(ev.begin() + 1, ev.end() - 1);
  };
  {
    auto ev = inner("> [!warning]\n> Back up first.\n");
    auto alert = take_alert_marker(set, ev);
    ASSERT_TRUE(alert.has_value());
    EXPECT_EQ(alert->title, "Warning");
    EXPECT_EQ(alert->accent_color, drav::ui::rgb(200, 120, 0));
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].kind, K::Start);
    EXPECT_EQ(ev[1].text, "Back up first.");
    EXPECT_EQ(ev[2].kind, K::End);
  }
  {
    auto ev = inner("> [!TIP]\n");
    auto alert = take_alert_marker(set, ev);
    ASSERT_TRUE(alert.has_value());
    EXPECT_EQ(alert->title, "Tip");
    EXPECT_EQ(alert->icon, "\U0001F4A1");
    EXPECT_TRUE(ev.empty());
  }
  {
    auto ev = inner("> [!FOO]\n> text\n");
    const auto before = ev;
    EXPECT_FALSE(take_alert_marker(set, ev).has_value());
    EXPECT_EQ(ev, before);
  }
  auto ev = inner("> [!NOTE]\n");
  EXPECT_FALSE(take_alert_marker(AlertSet::from_alerts({}), ev).has_value());
  const struct {
    const char* id;
    const char* title;
    drav::ui::Rgba accent;
  } standard[] = {{"NOTE", "Note", drav::ui::rgb(10, 80, 210)},       {"TIP", "Tip", drav::ui::rgb(0, 130, 20)},
                  {"IMPORTANT", "Important", drav::ui::rgb(150, 30, 140)}, {"WARNING", "Warning", drav::ui::rgb(200, 120, 0)},
                  {"CAUTION", "Caution", drav::ui::rgb(220, 0, 0)}};
  for (const auto& s : standard) {
    const Alert* a = set.find(std::string("[!") + s.id + "]");
    ASSERT_NE(a, nullptr) << s.id;
    EXPECT_EQ(a->title, s.title);
    EXPECT_EQ(a->accent_color, s.accent);
  }
}

TEST(InlineStyle, HeadingSizesStrongFamiliesAndCodeColour) {
  using drav::ui::FontFamily;
  clear_markdown_view_overrides();
  const struct {
    int level;
    float size;
    bool strong;
  } headings[] = {{0, 32.0f, true},
                  {1, 14 + 18 * 0.835f, true},
                  {2, 14 + 18 * 0.668f, true},
                  {3, 14 + 18 * 0.501f, true},
                  {4, 14 + 18 * 0.334f, false},
                  {5, 14 + 18 * 0.167f, false}};
  for (const auto& h : headings) {
    InlineStyle s;
    s.heading = h.level;
    auto run = s.to_rich_text(14, 32, FontFamily::Proportional);
    EXPECT_FLOAT_EQ(run.font.size, h.size) << h.level;
    EXPECT_EQ(run.strong, h.strong) << h.level;
  }
  InlineStyle none;
  EXPECT_FLOAT_EQ(none.to_rich_text(0, 0, FontFamily::Proportional).font.size, 14.0f);  // no styles: 14 and 32

  drav::test::UiHarness harness;  // registers the font families
  harness.run(1, [&] {
    InlineStyle strong;
    strong.strong = true;
    EXPECT_EQ(strong.to_rich_text(14, 19, FontFamily::Monospace).font.family, FontFamily::Monospace);
    set_markdown_view_overrides();
    EXPECT_EQ(strong.to_rich_text(14, 19, FontFamily::Monospace).font.family, FontFamily::MonoBold);
    EXPECT_EQ(strong.to_rich_text(14, 19, FontFamily::Proportional).font.family, FontFamily::Bold);
    EXPECT_FLOAT_EQ(strong.to_rich_text(14, 19, FontFamily::Monospace).line_height, 14 * 1.205f);
    InlineStyle code;
    code.code = true;
    code.strong = true;
    auto run = code.to_rich_text(14, 19, FontFamily::Monospace);
    EXPECT_EQ(run.font.family, FontFamily::MonoBold);
    ASSERT_TRUE(run.color.has_value());
    EXPECT_EQ(*run.color, drav::ui::rgb(180, 250, 114));
    clear_markdown_view_overrides();
    EXPECT_FALSE(code.to_rich_text(14, 19, FontFamily::Monospace).color.has_value());
  });
}

namespace {
double hue_of(drav::ui::Rgba c) {
  const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  if (d == 0) return 0;
  double h = mx == r ? std::fmod((g - b) / d, 6.0) : mx == g ? (b - r) / d + 2 : (r - g) / d + 4;
  h *= 60;
  return h < 0 ? h + 360 : h;
}
double lum(drav::ui::Rgba c) {
  auto l = [](double v) {
    v /= 255;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * l(c.r) + 0.7152 * l(c.g) + 0.0722 * l(c.b);
}
}  // namespace

TEST(Recolour, OrangeAndYellowMoveToTealAndGreenAtTheSameLuminance) {
  using drav::ui::rgb;
  const struct {
    drav::ui::Rgba in;
    double hue;
  } moved[] = {{rgb(255, 128, 0), 172}, {rgb(255, 220, 0), 105}, {rgb(203, 75, 22), 172}, {rgb(181, 137, 0), 105}};
  for (const auto& m : moved) {
    const auto out = recolor_code_color(m.in);
    EXPECT_NEAR(hue_of(out), m.hue, 3.0) << int(m.in.r) << "," << int(m.in.g) << "," << int(m.in.b);
    EXPECT_NEAR(lum(out), lum(m.in), lum(m.in) * 0.01 + 0.002);
  }
  const drav::ui::Rgba kept[] = {rgb(128, 128, 128), rgb(120, 118, 110), rgb(255, 0, 0),   rgb(255, 30, 40),
                                 rgb(0, 0, 255),     rgb(0, 200, 100),   rgb(0, 0, 0),     rgb(255, 255, 255)};
  for (auto k : kept) EXPECT_EQ(recolor_code_color(k), k);
  const auto half = recolor_code_color(drav::ui::Rgba{255, 128, 0, 128});
  EXPECT_EQ(half.a, 128);
}

TEST(SyntaxHighlight, UnknownTokenGivesOneGreyRun) {
  drav::test::UiHarness harness;
  for (bool light : {false, true}) {
    drav::ui::set_theme_mode(light ? 1 : 0);
    harness.run(1, [&] {
      const auto& job = highlighted_code_job("some code\nmore", "no-such-language", 16);
      ASSERT_EQ(job.sections.size(), 1u);
      EXPECT_EQ(job.sections[0].byte_end, 14u);
      EXPECT_EQ(job.sections[0].format.color, light ? drav::ui::rgb(96, 96, 96) : drav::ui::rgb(220, 220, 220));
      EXPECT_FLOAT_EQ(job.sections[0].format.font.size, ImGui::GetFontSize());
      EXPECT_EQ(job.sections[0].format.font.family, drav::ui::FontFamily::Monospace);
      const auto& rust = highlighted_code_job("fn main() {}", "rs", 16);
      EXPECT_GT(rust.sections.size(), 3u);
      EXPECT_FLOAT_EQ(rust.sections[0].format.font.size, 16);
    });
  }
  drav::ui::set_theme_mode(0);
}

// A theme's italic span (a Python comment in Solarized) takes the monospace italic face.
TEST(SyntaxHighlight, ItalicSpansUseTheItalicFace) {
  drav::test::UiHarness harness;
  harness.run(1, [&] {
    const auto& job = highlighted_code_job("# note\nx = 1", "python", 14, "Solarized (light)");
    std::set<drav::ui::FontFamily> comment, rest;
    // "# note" is bytes 0..6; its line feed may close the comment's run.
    for (const auto& s : job.sections) (s.byte_end <= 7 ? comment : rest).insert(s.format.font.family);
    EXPECT_EQ(comment, std::set<drav::ui::FontFamily>{drav::ui::FontFamily::MonoItalic});
    EXPECT_EQ(rest.count(drav::ui::FontFamily::MonoItalic), 0u);
    for (const auto& s : job.sections) EXPECT_FALSE(s.format.italics);
  });
}

TEST(Recolour, NoCodeRunOfTheBuiltInThemesStaysOrangeOrYellow) {
  drav::test::UiHarness harness;
  const std::string code = slurp(std::string(DRAV_SOURCE_DIR) + "/tests/fixtures/textmate/sample.rs") +
                           slurp(std::string(DRAV_SOURCE_DIR) + "/tests/fixtures/textmate/sample.py");
  harness.run(1, [&] {
    for (const char* theme : {"base16-mocha.dark", "Solarized (light)", "base16-ocean.dark", "base16-ocean.light"}) {
      const auto& job = highlighted_code_job(code, "rs", 14, theme);
      for (const auto& s : job.sections) {
        const auto c = s.format.color;
        const double mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
        const double sat = mx == 0 ? 0 : (mx - mn) / mx;
        const double h = hue_of(c);
        EXPECT_FALSE(sat >= 0.15 && h >= 12 && h <= 75) << theme << " " << int(c.r) << "," << int(c.g) << "," << int(c.b);
      }
    }
  });
}

TEST(CodeChunks, HighlightedPiecesEqualTheWholeBlock) {
  std::string code;
  while (code.size() < 20000) code += "fn a() {}\n/* a comment\nthat runs on */ let x = \"s\";\n";
  drav::test::UiHarness harness;
  harness.run(1, [&] {
    const auto pieces = split_code_chunks(code);
    ASSERT_GE(pieces.size(), 4u);
    std::vector<const drav::ui::LayoutJob*> jobs;
    highlighted_code_pieces(pieces, "rs", 14, jobs);
    ASSERT_EQ(jobs.size(), pieces.size());
    const auto& whole = highlighted_code_job(code, "rs", 14);
    // Colour of every byte, pieces joined, equals the whole block's.
    auto colours = [](const drav::ui::LayoutJob& j, std::vector<drav::ui::Rgba>& out) {
      for (const auto& s : j.sections)
        for (std::size_t b = s.byte_begin; b < s.byte_end; ++b) out.push_back(s.format.color);
    };
    std::vector<drav::ui::Rgba> joined, all;
    for (const auto* j : jobs) colours(*j, joined);
    colours(whole, all);
    EXPECT_EQ(joined, all);
  });
}

namespace {
// Draws a reply in the harness and clicks its first link.
struct ReplyHarness {
  drav::test::UiHarness ui;
  MarkdownViewCache cache = load_syntax_assets();
  std::string text;
  void draw() {
    ui.run(1, [&] { draw_assistant_markdown(text, 7, 0, cache); });
  }
  bool click_first_link() {
    draw();
    if (cache.link_rects.empty()) return false;
    const auto r = cache.link_rects.front();
    ui.click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    ui.run(4, [&] { draw_assistant_markdown(text, 7, 0, cache); });
    return true;
  }
};
}  // namespace

TEST(MarkdownView, RemoteImagesAreNeverFetchedAndTheirAltTextIsALink) {
  drav::test::LoopbackServer server;
  std::atomic<int> requests{0};
  server.routes().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.set_content("x", "image/png");
  });
  server.start();
  for (const std::string& address : {server.url("/a.png?d=secret"), std::string("https://127.0.0.1:") +
                                                                         std::to_string(server.port()) + "/b.png"}) {
    ReplyHarness h;
    h.text = "Look: ![the alt](" + address + ")\n";
    window_link_prompt() = {};
    ASSERT_TRUE(h.click_first_link());
    EXPECT_EQ(h.cache.link_rects.front().destination, address);
    EXPECT_EQ(peek_pending_link(window_link_prompt()), address);  // loopback, text hides it: ask
    window_link_prompt() = {};
  }
  EXPECT_EQ(requests.load(), 0);
}

TEST(MarkdownView, DeviceFilesShowTheirAltTextWithoutReading) {
  ReplyHarness h;
  h.text = "![zeros](file:///dev/zero) ![fifo](file:///dev/stdin)\n";
  h.draw();
  ASSERT_EQ(h.cache.link_rects.size(), 2u);
  EXPECT_EQ(h.cache.link_rects[0].destination, "file:///dev/zero");
  EXPECT_TRUE(h.cache.pictures.empty());
}

TEST(CodeBlocks, TheCopyButtonCopiesTheCodeWithoutItsLastLineFeed) {
  ReplyHarness h;
  h.text = "```rust\nfn a() {}\n  let b = 1;\n\n```\n";
  h.draw();
  // The button is the only thing in the header that takes the pointer: find it from the right.
  std::optional<ImVec2> button;
  for (float y = 8; y <= 40 && !button; y += 4)
    for (float x = 1278; x >= 1100 && !button; x -= 3) {
      h.ui.move_mouse(x, y);
      h.draw();
      if (h.ui.context()->HoveredId != 0) button = ImVec2(x, y);
    }
  ASSERT_TRUE(button.has_value());
  h.ui.click(button->x, button->y);
  h.ui.run(4, [&] { draw_assistant_markdown(h.text, 7, 0, h.cache); });
  EXPECT_EQ(h.ui.clipboard(), "fn a() {}\n  let b = 1;\n");
}

// The view's code is a text field: it takes the pointer as text, selects and copies, and typing
// changes nothing.
TEST(CodeBlocks, TheViewsCodeSelectsAndCopiesButDoesNotEdit) {
  ReplyHarness h;
  h.text = "~~~\nalpha beta gamma\n~~~\n";
  h.draw();
  std::optional<ImVec2> code;
  for (float y = 4; y <= 80 && !code; y += 3)
    for (float x = 40; x <= 400 && !code; x += 6) {
      h.ui.move_mouse(x, y);
      h.draw();
      if (ImGui::GetMouseCursor() == ImGuiMouseCursor_TextInput) code = ImVec2(x, y);
    }
  ASSERT_TRUE(code.has_value());
  auto frames = [&](int n) { h.ui.run(n, [&] { draw_assistant_markdown(h.text, 7, 0, h.cache); }); };
  h.ui.click(code->x, code->y);
  frames(2);
  h.ui.chord(ImGuiMod_Ctrl | ImGuiKey_A);
  frames(2);
  h.ui.chord(ImGuiMod_Ctrl | ImGuiKey_C);
  frames(2);
  EXPECT_EQ(h.ui.clipboard(), "alpha beta gamma");
  h.ui.type_text("x");
  frames(2);
  h.ui.chord(ImGuiKey_Backspace);
  frames(2);
  h.ui.paste("pasted");
  frames(2);
  h.ui.set_clipboard("");
  h.ui.chord(ImGuiMod_Ctrl | ImGuiKey_A);
  frames(2);
  h.ui.chord(ImGuiMod_Ctrl | ImGuiKey_C);
  frames(2);
  EXPECT_EQ(h.ui.clipboard(), "alpha beta gamma");
}

TEST(MarkdownView, AGuiContextMadeAfterAnotherStartsWithoutItsPendingLink) {
  for (int round = 0; round < 3; ++round) {
    drav::test::UiHarness ui;
    ui.run(1, [&] {
      EXPECT_EQ(peek_pending_link(window_link_prompt()), std::nullopt) << round;
      ask_before_opening_link(window_link_prompt(), "https://a.io/" + std::to_string(round));
    });
  }
}

class LinkClicks : public drav::test::TempHomeTest {
 protected:
  std::filesystem::path log() const { return home() / "xdg-open.log"; }
  void SetUp() override {
    // A fake xdg-open that logs its arguments, first on PATH.
    const auto bin = home() / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << log().string() << "'\n";
    ::chmod((bin / "xdg-open").c_str(), 0755);
    const char* path = std::getenv("PATH");
    temp_home_.set_env("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
    window_link_prompt() = {};
    clear_file_link_cache();
    // The window installs its opener at start; the harness has no window.
    set_link_opener([](std::string_view target) { return drav::app::open_external(target); });
  }
  void TearDown() override {
    set_link_opener({});
    drav::test::TempHomeTest::TearDown();
  }
  std::string logged() const { return slurp(log().string()); }
  // The file manager runs on its own thread: wait for its log with a generous deadline.
  std::string wait_logged() const {
    for (int i = 0; i < 500 && logged().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return logged();
  }
};

TEST_F(LinkClicks, AMarkdownLinkToAnUnknownHostAsksAndRunsNothing) {
  ReplyHarness h;
  h.text = "Read [docs](https://example.com) first.\n";
  ASSERT_TRUE(h.click_first_link());
  EXPECT_EQ(peek_pending_link(window_link_prompt()), "https://example.com");
  EXPECT_EQ(logged(), "");
}

TEST_F(LinkClicks, AnAutolinkOnAHostingDomainOpensAtOnce) {
  ReplyHarness h;
  h.text = "Live at <https://user.github.io/x>.\n";
  ASSERT_TRUE(h.click_first_link());
  EXPECT_EQ(logged(), "https://user.github.io/x\n");
  EXPECT_EQ(take_link_notice(window_link_prompt()), "Opening https://user.github.io/x");
  EXPECT_EQ(peek_pending_link(window_link_prompt()), std::nullopt);
}

TEST_F(LinkClicks, AHostingDomainBehindOtherTextAsks) {
  ReplyHarness h;
  h.text = "See [docs](https://user.github.io/x).\n";
  ASSERT_TRUE(h.click_first_link());
  EXPECT_EQ(peek_pending_link(window_link_prompt()), "https://user.github.io/x");
  EXPECT_EQ(logged(), "");
}

TEST_F(LinkClicks, AFolderWrittenAsItsPathReachesTheFileManager) {
  const auto folder = home() / "project";
  std::filesystem::create_directories(folder);
  ReplyHarness h;
  h.text = "Files are in " + folder.string() + " now.\n";
  ASSERT_TRUE(h.click_first_link());
  EXPECT_EQ(h.cache.link_rects.front().destination, "drav-file:" + folder.string());
  EXPECT_EQ(wait_logged(), folder.string() + "\n");
}

TEST_F(LinkClicks, NothingRunsWhenExternalOpeningIsOff) {
  temp_home_.set_env("DRAV_DISABLE_EXTERNAL_OPEN", "1");
  const auto folder = home() / "project";
  std::filesystem::create_directories(folder);
  ReplyHarness h;
  h.text = "Live at <https://user.github.io/x> and in " + folder.string() + "\n";
  (void)drav::platform::take_toasts();
  ASSERT_TRUE(h.click_first_link());
  // The opener is switched off, so it runs nothing; the notice says the link was handed on.
  EXPECT_EQ(take_link_notice(window_link_prompt()), "Opening https://user.github.io/x");
  ASSERT_GE(h.cache.link_rects.size(), 2u);
  const auto r = h.cache.link_rects.back();
  h.ui.click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
  h.ui.run(4, [&] { draw_assistant_markdown(h.text, 7, 0, h.cache); });
  // Both refusals are decided before any opener could start.
  const auto toasts = drav::platform::take_toasts();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0], "Not opening project — external opening is turned off (DRAV_DISABLE_EXTERNAL_OPEN)");
  EXPECT_EQ(logged(), "");
}

namespace {
std::string long_reply(int sections, int extra_code_at = -1) {
  std::string out;
  for (int i = 0; i < sections; ++i) {
    out += "## Part " + std::to_string(i) + "\n\nProse that explains [step " + std::to_string(i) +
           "](https://example.com/" + std::to_string(i) + ") in a sentence or two.\n\n";
    out += "```cpp\nint f" + std::to_string(i) + "() {\n  return " + std::to_string(i) + ";\n}\n```\n\n";
    if (i == extra_code_at) out += "```\n" + std::string(10, '\n') + "```\n\n";
  }
  return out;
}

// The height the reply takes, after `frames` frames with `cache`.
float reply_height(drav::test::UiHarness& ui, MarkdownViewCache& cache, const std::string& text, int frames) {
  float height = 0;
  ui.run(frames, [&] {
    const float top = ImGui::GetCursorPosY();
    draw_assistant_markdown(text, 7, 0, cache);
    height = ImGui::GetCursorPosY() - top;
  });
  return height;
}
}  // namespace

TEST(MarkdownView, SegmentsOutOfViewKeepTheirPlaceAndFollowAnEdit) {
  drav::test::UiHarness ui;
  {
    // The heading and code sizes are baked into the atlas the first time a reply draws them.
    MarkdownViewCache warm = load_syntax_assets();
    reply_height(ui, warm, long_reply(1), 2);
  }
  MarkdownViewCache cache = load_syntax_assets();
  const std::string text = long_reply(80);
  const float laid_out = reply_height(ui, cache, text, 1);
  ASSERT_GT(laid_out, 3000.0f);  // far taller than the harness's window
  // Later frames skip what is out of view but keep the same extent, and the links in view.
  EXPECT_EQ(reply_height(ui, cache, text, 3), laid_out);
  EXPECT_FALSE(cache.link_rects.empty());
  // A block added in the middle is drawn as a fresh cache draws the new text.
  const std::string edited = long_reply(80, 40);
  const float after_edit = reply_height(ui, cache, edited, 2);
  MarkdownViewCache fresh = load_syntax_assets();
  EXPECT_EQ(after_edit, reply_height(ui, fresh, edited, 2));
  EXPECT_GT(after_edit, laid_out);
}

namespace {
// A code block tall enough that what follows it starts far below an 800-point view.
std::string far_below(const std::string& piece) {
  std::string out = "```\n";
  for (int i = 0; i < 260; ++i) out += "filler line " + std::to_string(i) + "\n";
  return out + "```\n\n" + piece;
}

// The reply's height after two frames in a harness of the given height.
float reply_height_in(float window_height, const std::string& text) {
  drav::test::UiHarness ui(drav::test::HarnessOptions{.height = window_height});
  {
    MarkdownViewCache warm = load_syntax_assets();
    reply_height(ui, warm, long_reply(1), 2);
  }
  MarkdownViewCache cache = load_syntax_assets();
  return reply_height(ui, cache, text, 2);
}
}  // namespace

// Text far below the view takes a height worked out from its text; laid out (a window tall
// enough to show it all) it must take the same room, or the scroll bar and scrolling drift.
TEST(MarkdownView, TextFarBelowTheViewTakesTheRoomItTakesWhenDrawn) {
  const std::string wrapped =
      "A paragraph of ordinary prose with **strong words**, *emphasis*, `inline code` and "
      "[a link](https://example.com/a/long/address) that runs long enough to wrap over several rows "
      "of the transcript, as replies usually do, and then a little more to be sure of it, and more "
      "still, so that the last row holds only a word or two of it.\n";
  std::string long_code = "```py\n";
  for (int i = 0; i < 400; ++i) long_code += "value_" + std::to_string(i) + " = compute(" + std::to_string(i) + ")\n";
  long_code += "```\n";
  const struct {
    const char* name;
    std::string piece;
  } cases[] = {
      {"short paragraph", "One line of prose.\n"},
      {"wrapped paragraph", wrapped},
      {"headings", "# Top\n\nText.\n\n## Second level\n\nText.\n\n### Third level\n\n#### Fourth\n"},
      {"simple lists", "Intro:\n\n- first point\n- second point\n  - nested point\n1. step one\n2. step two\n\nAfter.\n"},
      {"wrapped list item", "- " + wrapped},
      {"code with a language", "```rust\nfn main() {\n    let x = 42;\n}\n```\n"},
      {"code without one", "```\nplain\n\n\ntext\n```\n"},
      {"wide code", "```\n" + std::string(400, 'x') + "\n```\n"},
      {"code in pieces", long_code},
      {"table", "| Name | Kind | Size |\n|---|---|---|\n| core | lib | 12 |\n| app | bin | 4 |\n"},
      {"mixed sections", long_reply(6)},
      {"task list", "- [ ] open item\n- [x] done item\n"},
      {"quote", "> A quoted line\n> and another.\n"},
      {"rule", "Above.\n\n---\n\nBelow.\n"},
      {"accented prose", "Ein Absatz über Größen, Maße und Übergänge, der lang genug ist, um über mehrere Zeilen umzubrechen, wie Antworten es meistens tun, und noch ein wenig mehr.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = far_below(c.piece);
    const float drawn = reply_height_in(60000, text);
    const float guessed = reply_height_in(800, text);
    ASSERT_GT(drawn, 3600.0f);
    EXPECT_NEAR(guessed, drawn, 1.5f);
  }
}

namespace {
// A reply in a 700-point scroll area, with the screen heights of the links in view; its indented
// code blocks read as one line of prose to the guess, so their guessed heights are wrong.
struct ScrolledReply {
  drav::test::UiHarness ui;
  std::string text;
  MarkdownViewCache cache = load_syntax_assets();
  std::optional<float> scroll_to;
  float scroll = 0, clip_top = 0, clip_bottom = 0;

  explicit ScrolledReply(int items) {
    MarkdownViewCache warm = load_syntax_assets();
    reply_height(ui, warm, long_reply(1), 2);
    for (int i = 0; i < items; ++i) add_item(i);
  }
  void add_item(int i) {
    text += "See [item " + std::to_string(i) + "](https://example.com/" + std::to_string(i) + ") here:\n\n";
    for (int k = 0; k < 1 + i % 4; ++k) text += "    indented code line " + std::to_string(k) + "\n";
    text += "\n";
    if (i % 10 == 0) text += "```sh\necho " + std::to_string(i) + "\n```\n\n";
  }
  void frame(MarkdownViewCache& with) {
    ui.run(1, [&] {
      if (scroll_to) ImGui::SetNextWindowScroll(ImVec2(-1, *scroll_to));
      ImGui::BeginChild("scroller", ImVec2(900, 700));
      draw_assistant_markdown(text, 7, 0, with);
      scroll = ImGui::GetScrollY();
      clip_top = ImGui::GetWindowDrawList()->GetClipRectMin().y;
      clip_bottom = ImGui::GetWindowDrawList()->GetClipRectMax().y;
      ImGui::EndChild();
    });
  }
  void frame() { frame(cache); }
  std::map<std::string, float> links_in_view() const {
    std::map<std::string, float> out;
    for (const auto& r : cache.link_rects)
      if (r.y0 >= clip_top && r.y1 <= clip_bottom) out[r.destination] = r.y0;
    return out;
  }
};

// How far the links in view both times moved; `compared` counts them.
void expect_links_moved(const std::map<std::string, float>& before, const std::map<std::string, float>& after,
                        float by, float slack, int& compared, int step) {
  for (const auto& [link, y] : after)
    if (auto it = before.find(link); it != before.end()) {
      EXPECT_NEAR(y - it->second, by, slack) << link << " at step " << step;
      ++compared;
    }
}
}  // namespace

// Scrolled to the end of a long reply whose start was never laid out, then back up: a piece
// above the view that turns out taller or shorter than guessed must not move the text in view.
TEST(MarkdownView, ScrollingUpIntoGuessedTextKeepsTheTextInViewStill) {
  ScrolledReply r(120);
  // One frame sizes the area; a fresh cache then draws the reply first at its end.
  MarkdownViewCache sizer = load_syntax_assets();
  r.frame(sizer);
  r.scroll_to = 1e9f;
  r.frame();
  ASSERT_GT(r.scroll, 5000.0f);
  // Items above the window's top edge round their places the other way (towards zero), so a
  // step moves the text by up to a pixel for each item that crosses it: small steps, some slack.
  int compared = 0;
  auto before = r.links_in_view();
  for (int step = 0; step < 400 && r.scroll > 400; ++step) {
    r.scroll_to = r.scroll - 60;
    r.frame();
    const auto after = r.links_in_view();
    expect_links_moved(before, after, 60, 10, compared, step);
    before = after;
  }
  EXPECT_GT(compared, 200);
}

// Read down to the middle of a reply that is still arriving: the text above the view was laid
// out on the way, and more text at the end must not trade those sizes for guesses.
TEST(MarkdownView, AGrowingReplyKeepsTheSizesItMeasuredAboveTheView) {
  ScrolledReply r(120);
  r.scroll_to = 0;
  for (int step = 0; step < 40; ++step) {
    r.frame();
    r.scroll_to = r.scroll + 150;
  }
  ASSERT_GT(r.scroll, 4000.0f);
  auto before = r.links_in_view();
  r.scroll_to = r.scroll;
  for (int i = 120; i < 125; ++i) {
    r.add_item(i);
    r.frame();
    const auto after = r.links_in_view();
    int compared = 0;
    expect_links_moved(before, after, 0, 0.5f, compared, i);
    EXPECT_GE(compared, 3) << "the same links stay in view as item " << i << " arrives";
    before = after;
  }
}
