/*
 * Checks the rows around the composer: attachment chips with their status line, the shell hint,
 * the queued-message banner and the plan divider. The drawing tests fill an AgentSession by hand,
 * draw a row in a harness frame, click a point worked out from the layout, draw again and then
 * read the session, since that is where a click leaves its result. Label widths are measured with
 * the font the row uses, because button positions depend on them. Texture uploads go through a
 * callback, so the tests hand out made-up handles and can see what was asked for.
 */
#include "agent/ui/rows/composer_rows.h"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <imgui.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "agent/agent_session.h"
#include "agent/ui/agent_pane.h"
#include "agent/ui/helpers/text_fit.h"
#include "app/services/attachments.h"
#include "support/counted_new.h"
#include "support/image_fixtures.h"
#include "support/temp_home.h"
#include "drav/ui/widgets.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::agent;
namespace ui = drav::ui;

// Bytes are shown whole below 1024, KB with as many digits as the value needs, and MB with one
// decimal. So 1500 / 1024 gives "1.46484375 KB". The last case is just over 10.05 MB, which rounds
// up to "10.1 MB".
TEST(AttachmentChips, SizeTexts) {
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "0 B"},          {1023, "1023 B"},           {1024, "1 KB"},
      {1536, "1.5 KB"},    {1500, "1.46484375 KB"},    {1048575, "1023.9990234375 KB"},
      {1572864, "1.5 MB"}, {1048576, "1.0 MB"},        {10 * 1048576 + 52429, "10.1 MB"},
  };
  for (const auto& [bytes, want] : cases) EXPECT_EQ(attachment_size_text(bytes), want) << bytes;
}

// A preview taller than 44 is scaled down to that height and its width follows: 96 × 48 becomes 88
// wide and 96 × 96 becomes 44. Smaller previews keep their own width, subject to the floor.
TEST(AttachmentChips, ImageChipWidth) {
  // A 1000 × 4000 picture's 96-point preview is 24 × 96: 11 points at 44 high, drawn 24 wide.
  EXPECT_FLOAT_EQ(image_chip_width(24, 96), 24);
  // 20 × 20 is not scaled up to the chip's 44 points; the chip keeps its 24-point floor.
  EXPECT_FLOAT_EQ(image_chip_width(20, 20), 24);
  EXPECT_FLOAT_EQ(image_chip_width(40, 20), 40) << "never enlarged";
  EXPECT_FLOAT_EQ(image_chip_width(96, 48), 88);
  EXPECT_FLOAT_EQ(image_chip_width(96, 96), 44);
}

// Reads the files the way a drop does and takes the result into the session.
void attach_files(AgentSession& s, std::vector<std::string> paths) {
  // An empty result means the drop was accepted. The reading itself goes on as a job held in the
  // session.
  ASSERT_FALSE(drav::app::attach_dropped_files(s, std::move(paths)).has_value());
  // The job has to be polled to be taken in. The loop allows about five seconds, 500 rounds of 10
  // ms, and stops as soon as the session holds no job.
  for (int i = 0; i < 500 && s.attach_job; ++i) {
    poll_attachment_job(s);
    if (s.attach_job) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(s.attach_job);
}

// Keeps what the uploader was asked for, without the pixels, so that the number, names and sizes
// of the uploads can be checked.
struct Upload {
  std::string name;
  int w = 0, h = 0;
};

// The previews are made while the files are read: 1000 × 4000 shrinks to 24 × 96, and 20 × 20
// stays as it is. Drawing then turns each preview into a texture.
TEST(AttachmentChips, FixturesBecomeChipsOnce) {
  drav::test::TempDir dir;
  const auto tall = dir.path() / "tall.png";
  const auto small = dir.path() / "small.jpg";
  drav::test::write_png(tall, 1000, 4000, 3);
  drav::test::write_jpeg(small, 20, 20);
  AgentSession s;
  attach_files(s, {tall.string(), small.string()});
  // An ASSERT that fails in attach_files leaves only that helper and not this test, so the count
  // is checked again before the elements are indexed.
  ASSERT_EQ(s.attachments.size(), 2u);
  EXPECT_FALSE(s.attachments[0].file);
  EXPECT_EQ(s.attachments[0].width, 24u);
  EXPECT_EQ(s.attachments[0].height, 96u);
  EXPECT_EQ(s.attachments[1].width, 20u);
  EXPECT_EQ(s.attachments[1].height, 20u);

  std::vector<Upload> uploads;
  TextureUploader upload = [&](const std::string& name, int w, int h, std::span<const std::uint8_t>) {
    uploads.push_back({name, w, h});
    // The handle is taken after the push, so the two uploads return 101 and 102. Distinct handles
    // show that each one went to its own attachment.
    return std::optional<std::uint64_t>(100 + uploads.size());
  };
  drav::test::UiHarness h;
  h.run(3, [&] { draw_attachment_row(s, 500, 56, 0, 800, upload); });
  ASSERT_EQ(uploads.size(), 2u) << "textures are made in the first frame only";
  EXPECT_EQ(uploads[0].name, "attach_" + std::to_string(s.session_key) + "_0");
  EXPECT_EQ(uploads[0].w, 24);
  EXPECT_EQ(uploads[0].h, 96);
  EXPECT_EQ(s.attachments[0].thumbnail, 101u);
  EXPECT_EQ(s.attachments[1].thumbnail, 102u);
}

TEST(AttachmentChips, MismatchedBytesLeaveNoChipAndNoGap) {
  AgentSession s;
  ComposerAttachment bad;
  bad.name = "bad.png";
  bad.width = 10;
  bad.height = 10;
  // One byte short of the 400 that 10 × 10 RGBA pixels need, so the size check must refuse it.
  bad.rgba.assign(10 * 10 * 4 - 1, 0);
  ComposerAttachment doc;
  doc.name = "notes.pdf";
  doc.file = true;
  doc.size = 1500;
  s.attachments = {bad, doc};
  s.composer_notice = ComposerNotice{"notes.pdf: attached", 1};
  TextureUploader upload = [](const std::string&, int, int, std::span<const std::uint8_t>) {
    return std::optional<std::uint64_t>(7);
  };
  drav::test::UiHarness h;
  float label_w = 0;
  h.run(1, [&] {
    // This must be exactly the text the chip draws, including the two spaces on either side of the
    // dot. Its width decides where the remove button is.
    label_w = measure_text_width(ui::proportional_font(11.0f), "notes.pdf  \xC2\xB7  1.46484375 KB");
    draw_attachment_row(s, 500, 56, 0, 800, upload);
  });
  EXPECT_FALSE(s.attachments[0].thumbnail) << "no texture for bytes that do not match the size";
  // The file chip starts at 16 as if the image were not there: its remove button sits on
  // (16 + label + 40 − 1, 511 + 1).
  const float x = 16 + label_w + 40 - 1;
  h.click(x, 512);
  h.run(4, [&] { draw_attachment_row(s, 500, 56, 0, 800, upload); });
  ASSERT_EQ(s.attachments.size(), 1u);
  // The file is the second attachment but the first chip on screen. The click must therefore
  // remove by position in the session's list; going by chip position would have taken out
  // "bad.png".
  EXPECT_EQ(s.attachments[0].name, "bad.png");
  EXPECT_TRUE(s.composer_notice) << "one attachment is left";
  remove_attachment(s, 0);
  EXPECT_TRUE(s.attachments.empty());
  EXPECT_FALSE(s.composer_notice) << "removing the last attachment clears the status line";
}

// The remove button sits on the picture's top right corner: a click on its middle, over the
// picture, takes that picture out and leaves the other.
TEST(AttachmentChips, RemoveButtonOverAPictureTakesItOut) {
  AgentSession s;
  ComposerAttachment a;
  a.width = 20;
  a.height = 20;
  // Four bytes for each pixel, the full size, so this picture does get a texture.
  a.rgba.assign(20 * 20 * 4, 0x80);
  a.name = "first.png";
  s.attachments.push_back(a);
  a.name = "second.png";
  s.attachments.push_back(a);
  TextureUploader upload = [](const std::string&, int, int, std::span<const std::uint8_t>) {
    return std::optional<std::uint64_t>(9);
  };
  drav::test::UiHarness h;
  h.run(2, [&] { draw_attachment_row(s, 500, 56, 0, 800, upload); });
  // The first chip: 16 to 40 (24 wide), from 504; its button centred on (39, 505).
  h.click(39, 505);
  h.run(4, [&] { draw_attachment_row(s, 500, 56, 0, 800, upload); });
  ASSERT_EQ(s.attachments.size(), 1u);
  EXPECT_EQ(s.attachments[0].name, "second.png");
  // Both pictures were given handle 9, so this only shows that one texture was retired. The name
  // checked above tells which picture went.
  EXPECT_EQ(s.retired_textures, std::vector<TextureHandle>{9});
}

// A row of chips at rest, a picture, a file and a notice, draws without allocating.
TEST(AttachmentChips, IdleRowAllocatesNothing) {
  AgentSession s;
  ComposerAttachment picture;
  // The names are long so that a copied string would need heap memory and be counted; a short one
  // could fit inside the string object and go unnoticed.
  picture.name = "a-picture-with-a-long-name.png";
  picture.width = 20;
  picture.height = 20;
  picture.rgba.assign(20 * 20 * 4, 0x80);
  ComposerAttachment doc;
  doc.name = "a-document-with-a-long-name.pdf";
  doc.file = true;
  doc.size = 1'572'864;
  s.attachments = {picture, doc};
  s.composer_notice = ComposerNotice{"a-document-with-a-long-name.pdf: attached as it stands", 1};
  TextureUploader upload = [](const std::string&, int, int, std::span<const std::uint8_t>) {
    return std::optional<std::uint64_t>(5);
  };
  drav::test::UiHarness h;
  auto draw = [&] { draw_attachment_row(s, 500, 56, 0, 800, upload); };
  // The first frames upload the texture and let things settle. Only the three frames after them
  // are counted.
  h.run(4, draw);
  long during = 0;
  // The counter wraps just the row's drawing, so allocations made by the harness around it are
  // left out.
  h.run(3, [&] { during += drav::test::allocations_in(draw); });
  EXPECT_EQ(during, 0);
}

// The removed attachment's handle moves to the session's retired list. The two attachments share
// handle 42, and one removal must add it only once.
TEST(AttachmentChips, RemovedTextureIsRetired) {
  AgentSession s;
  ComposerAttachment a;
  a.name = "a.png";
  a.thumbnail = 42;
  s.attachments = {a, a};
  remove_attachment(s, 1);
  EXPECT_EQ(s.retired_textures, std::vector<TextureHandle>{42});
  EXPECT_EQ(s.attachments.size(), 1u);
}

// A leading "!" gives 1 under any of these settings. Otherwise the override gives 2 for the text
// whatever it looks like, and autodetect alone gives 2 only for text that looks like a command.
// With both off the answer is 0.
TEST(ShellHint, Rules) {
  struct Case {
    const char* input;
    bool autodetect, shell_override;
    std::uint8_t want;
  };
  const std::vector<Case> cases = {
      {"!ls -la", true, false, 1},
      {"!ls -la", false, true, 1},
      {"   !git status", false, false, 1},  // trimmed first
      {"ls -la", false, false, 0},          // autodetect off, override off: never
      {"please explain this", false, false, 0},
      {"ls -la", false, true, 2},           // override on: every non-blank prompt
      {"please explain this", false, true, 2},
      {"ls -la", true, false, 2},           // looks like a command
      {"why does this fail?", true, false, 0},
      {"why does this fail?", true, true, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shell_hint_kind(c.input, c.autodetect, c.shell_override), c.want)
        << c.input << " " << c.autodetect << c.shell_override;
}

// The arguments are the right edge and the middle height. The button ends 6 short of that edge,
// has 8 of padding on each side of the label, and reaches 11 above and below the middle: 100 − 11
// = 89 and 100 + 11 = 111.
TEST(QueuedBanner, SendNowLayout) {
  drav::test::UiHarness h;
  h.run(1, [] {
    const float w = measure_text_width(ui::proportional_font(11.0f), "Send now");
    const SendNowLayout l = layout_send_now_button(500, 100);
    EXPECT_FLOAT_EQ(l.label_width, w);
    EXPECT_FLOAT_EQ(l.rect.max.x, 494);
    EXPECT_FLOAT_EQ(l.rect.min.x, 494 - w - 16);
    EXPECT_FLOAT_EQ(l.rect.min.y, 89);
    EXPECT_FLOAT_EQ(l.rect.max.y, 111);
  });
}

TEST(QueuedBanner, QueuedTextOnOneLineCutInTheMiddle) {
  // The room is the width less the button's 100 and another 22. For 150 that would leave 28, so
  // the floor of 60 takes over.
  EXPECT_FLOAT_EQ(queued_text_room(400, 100), 278);
  EXPECT_FLOAT_EQ(queued_text_room(150, 100), 60) << "a narrow column keeps 60 points";
  drav::test::UiHarness h;
  h.run(1, [] {
    const std::string fits = queued_banner_line("one\ntwo", 300);
    EXPECT_EQ(fits, "one two");
    const std::string queued = "the start of a long message\nthat runs on and on\nuntil its very own ending";
    const std::string cut = queued_banner_line(queued, 150);
    EXPECT_EQ(cut.find('\n'), std::string::npos);
    const auto dots = cut.find("\xE2\x80\xA6");
    ASSERT_NE(dots, std::string::npos);
    EXPECT_GT(dots, 0u);
    // The head and the tail are compared with the raw text. This works while neither piece reaches
    // a line break, because the banner turns those into spaces.
    EXPECT_EQ(queued.substr(0, dots), cut.substr(0, dots)) << "the head stays";
    // The ellipsis is a single character but three bytes in UTF-8, so the tail starts three bytes
    // further on.
    const std::string tail = cut.substr(dots + 3);
    EXPECT_FALSE(tail.empty());
    EXPECT_EQ(queued.substr(queued.size() - tail.size()), tail) << "and the tail";
    EXPECT_LE(measure_text_width(ui::proportional_font(12.0f), cut), 150);
  });
}

TEST(QueuedBanner, CancelRestoresTheTextWithFocus) {
  AgentSession s;
  s.turn_running = true;
  // The indent and the line breaks are there on purpose: the input must get back the original text
  // and not the one-line form the banner shows.
  const std::string queued = "first line\n  second line\n";
  s.queued_message = queued;
  drav::test::UiHarness h;
  float cancel_x = 0;
  h.run(1, [&] {
    const float cw = measure_text_width(ui::proportional_font(11.0f), "Cancel");
    // The button is the label plus 16 and its right edge is at 800 − 22 = 778. Taking off half its
    // width gives the middle.
    cancel_x = 800 - 22 - (cw + 16) / 2;
    draw_queued_banner(s, 600, 28, 0, 800);
  });
  h.click(cancel_x, 612);
  h.run(4, [&] { draw_queued_banner(s, 600, 28, 0, 800); });
  EXPECT_FALSE(s.queued_message);
  EXPECT_EQ(s.input_text, queued);
  EXPECT_TRUE(s.focus_input);
}

TEST(QueuedBanner, OnlyWhileATurnRunsWithAQueuedText) {
  AgentSession s;
  s.queued_message = "later";
  drav::test::UiHarness h;
  // Idle: the row is the shell hint's, the banner draws nothing and takes no click.
  h.click(760, 612);
  h.run(4, [&] { draw_queued_banner(s, 600, 28, 0, 800); });
  EXPECT_EQ(s.queued_message, "later");
  EXPECT_TRUE(s.input_text.empty());
}

TEST(StatusLine, DismissClearsIt) {
  AgentSession s;
  s.composer_notice = ComposerNotice{"report.pdf: too large to attach", 0};
  drav::test::UiHarness h;
  float x = 0;
  h.run(1, [&] {
    // The text has to be measured in the 11-point font of the status line, or the click would miss
    // the X.
    ui::FontScope f(ui::proportional_font(11.0f));
    // No chips: the text starts at 16 + 4, 4 below the row's top; the X sits 11 past its end.
    x = 20 + ImGui::CalcTextSize(s.composer_notice->text.c_str()).x + 11;
    draw_attachment_row(s, 500, 22, 0, 800);
  });
  h.click(x, 500 + 4 + 7);
  h.run(4, [&] { draw_attachment_row(s, 500, 22, 0, 800); });
  EXPECT_FALSE(s.composer_notice);
}

TEST(PlanSplit, TheDividerStoresWhatItReports) {
  struct Seen {
    std::string id;
    ui::Rect area;
    bool vertical = false;
    float position = 0;
  };
  std::vector<Seen> seen;
  // The pair is what the divider reports back: whether a drag is going on, and the fraction it
  // asks for.
  std::pair<bool, float> answer{true, 0.97f};
  // The hook is installed for the whole process and refers to locals of this test. It has to be
  // taken out again at the end, or a later draw would call into variables that no longer exist.
  set_split_divider([&](const std::string& id, ui::Rect area, bool vertical, float position) {
    seen.push_back({id, area, vertical, position});
    return answer;
  });
  AgentSession s;
  std::vector<std::string> order;
  const ui::Rect pane{{0, 0}, {1000, 800}};
  const ui::Rect plan{{520, 0}, {1000, 800}};
  draw_plan_split(s, pane, plan, [&] { order.push_back("panel"); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(order, std::vector<std::string>{"panel"}) << "the panel is drawn first";
  EXPECT_NE(seen[0].id.find("plan_split"), std::string::npos);
  EXPECT_NE(seen[0].id.find(fmt::format("{:x}", s.session_key)), std::string::npos) << "salted with the pane";
  EXPECT_EQ(seen[0].area, pane);
  EXPECT_TRUE(seen[0].vertical);
  // The position is handed over in points, the plan's left edge, while the answer that comes back
  // is a fraction of the pane.
  EXPECT_FLOAT_EQ(seen[0].position, 520);
  // Whatever fraction a drag reports is stored, up to the edge; the column layout clamps it.
  EXPECT_FLOAT_EQ(s.plan_split, 0.97f);
  // The fraction 0.1 comes with a false flag, so it must be ignored and the stored 0.97 kept.
  answer = {false, 0.1f};
  draw_plan_split(s, pane, plan, [] {});
  EXPECT_FLOAT_EQ(s.plan_split, 0.97f) << "no drag, no change";
  set_split_divider({});
}

}  // namespace
