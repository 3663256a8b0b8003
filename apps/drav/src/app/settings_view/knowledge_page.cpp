/*
 * Draws the Knowledge page each frame from the last state received, and leaves the disk work to
 * short background jobs. A job sends back one KnowledgeUpdate with a freshly read state, which
 * replaces the old one whole, plus perhaps a file to open or an error to show. poll_job takes it
 * on the drawing side before anything is painted. The receiver's presence is the busy mark: while
 * it is set, the controls that would start another job are held back.
 */
#include "app/settings_view/knowledge_page.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include <fmt/format.h>

#include "agent/drive/drive_objects.h"
#include "agent/context/rules_text.h"
#include "agent/harness/text_helpers.h"
#include "app/settings_view/painted_text.h"
#include "app/settings_view/settings_view.h"
#include "app/settings_view/widgets.h"
#include "app/window/toasts.h"
#include "app/window/x11_wait.h"
#include "drav/core/atomic_file.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/file_io.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"
#include "settings/data_dirs.h"

namespace drav::app {
namespace fs = std::filesystem;

namespace {

namespace C = settings_colour;

// The summary is looked for in this much of a file, so listing many or very large rules stays
// cheap.
constexpr std::size_t kSummaryBytes = 2048;
constexpr std::string_view kLoadGone = "Drav could not read your rules and DRAV.md \u2014 open the page again to retry.";

std::string first_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string out(kSummaryBytes, '\0');
  in.read(out.data(), std::streamsize(out.size()));
  // A file shorter than the buffer sets the fail and end-of-file bits but not the bad bit, so it
  // is no error here. gcount then gives the true length: a 300-byte file leaves 300 bytes.
  if (in.bad()) return {};
  out.resize(std::size_t(in.gcount()));
  return out;
}

using Job = KnowledgeUpdate (*)(const fs::path&);

// One detached worker: its one message, then a wake so the frame polls it. A worker that
// cannot start drops its sender, which the page reads as a worker gone without an answer.
core::Receiver<KnowledgeUpdate> start_job(std::move_only_function<KnowledgeUpdate()> job) {
  auto [tx, rx] = core::bounded_channel<KnowledgeUpdate>(1);
  (void)core::spawn_named("knowledge-job", [tx = std::move(tx), job = std::move(job)]() mutable {
    (void)tx.send(job());
    // Comes after the send, so that the frame it wakes can already find the message.
    wake_window();
  });
  // `rx` is a structured binding, which a plain return would try to copy rather than move.
  return std::move(rx);
}

// Wrapped muted text through the toolkit, for the longer sentences.
void muted_wrapped(std::string_view text, float width) {
  ui::FontScope f(ui::proportional_font(12));
  ImGui::PushStyleColor(ImGuiCol_Text, C::muted_text().packed());
  // The wrap position is counted from the window's left edge, not from the cursor, hence the
  // addition.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

ui::Rgba link_colour() { return ui::themed(ui::rgb(2, 38, 251), ui::rgb(129, 147, 255)); }

// A card: 14 by 10 points of margin, a 1-point border of radius 6, no fill.
template <class F>
void card(F&& contents) {
  // Lays out the contents first and paints the border once the height is known. With no fill, the
  // border can be painted last without hiding anything. For 400 points available the contents get
  // 372, and never less than 40.
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float avail = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorScreenPos(ImVec2(top.x + 14, top.y + 10));
  ImGui::BeginGroup();
  contents(std::max(avail - 28, 40.0f));
  ImGui::EndGroup();
  const float bottom = ImGui::GetItemRectMax().y + 10;
  settings_paint([&](ui::Painter& p) {
    p.rect({{top.x, top.y}, {top.x + avail, bottom}}, 6, ui::kNoFill, {1, C::control_border()});
  });
  // Reserves the whole card from its corner, so the next item follows the border and not the
  // contents.
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy(ImVec2(avail, bottom - top.y));
}

// The left column of a card row and, right of it, an optional link; true when it was clicked.
bool card_row(float inner, std::string_view title, std::string_view detail, bool wrap_detail,
              std::optional<std::string_view> link) {
  // Keeps 70 points for the link and its gap: an inner width of 372 gives a column of 302, and the
  // link starts at 314 with 58 points left.
  const float column = std::max(inner - 70, 120.0f);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  ImGui::BeginGroup();
  painted_line(title, 12, C::primary_text(), column);
  if (!detail.empty()) {
    if (wrap_detail) muted_wrapped(detail, column);
    else painted_line(detail, 12, C::muted_text(), column);
  }
  ImGui::EndGroup();
  if (!link) return false;
  // The link is placed back at the row's top, so the position below the column is saved here and
  // restored afterwards for whatever follows.
  const ImVec2 end = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(top.x + column + 12, top.y));
  const bool clicked = settings_link(*link, link_colour());
  ImGui::SetCursorScreenPos(end);
  return clicked;
}

// Takes the job's answer without blocking. Either it has arrived, or it is still pending, or the
// channel has closed without one; the first and last both clear the receiver, which lets a new job
// start.
void poll_job(KnowledgePageState& page, std::optional<SettingsAction>& action) {
  if (!page.receiver) return;
  auto got = page.receiver->try_recv();
  if (got) {
    page.receiver.reset();
    page.knowledge = std::move(got->state);
    // The opening is passed out as an action for the page's caller to carry out.
    if (got->open_path) action = SettingsAction{settings_action::OpenInEditor{*got->open_path}};
    if (got->error) push_toast(*got->error);
  } else if (got.error() == core::TryRecvError::Empty) {
    // Asks for another look in 100 ms, so the answer is picked up even without the worker's wake.
    ui::request_repaint_after(std::chrono::milliseconds(100));
  } else {
    page.receiver.reset();
    // Any state loaded earlier stays on show, and load_started stays set, so this page state does
    // not start the load again by itself.
    push_toast_text(kLoadGone);
  }
}

}  // namespace

// Walks the text line by line: "# Style\n\nUse tabs\n" skips the heading and the blank line and
// gives "Use tabs". A line starting with '#' counts as a heading whatever follows the sign.
std::string rule_summary(std::string_view text) {
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view trimmed = core::trim(line);
    if (!trimmed.empty() && !trimmed.starts_with('#')) return std::string(trimmed);
    // The last line has no newline after it, so there is nothing left to step to.
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return {};
}

// Reads each file's time once, before sorting, so the order stays consistent even if files change
// meanwhile.
std::vector<RuleEntry> list_rules() {
  std::vector<agent::DriveObject> objects = agent::list_drive_objects();
  struct Timed {
    RuleEntry entry;
    fs::file_time_type time;
  };
  std::vector<Timed> timed;
  for (auto& o : objects) {
    if (o.kind_label != "rules") continue;
    const std::string text = first_bytes(o.path);
    std::error_code ec;
    fs::file_time_type time = fs::last_write_time(o.path, ec);
    // A file whose time cannot be read is given the Unix epoch, which puts it behind rules with
    // later times instead of dropping it.
    if (ec) time = fs::file_time_type::clock::from_sys(std::chrono::system_clock::time_point{});
    // Moves the path out of `o`, so the reads that need it have to be done above.
    timed.push_back({{std::move(o.path), std::move(o.name), core::is_valid_utf8(text) ? rule_summary(text) : ""}, time});
  }
  std::ranges::stable_sort(timed, [](const Timed& a, const Timed& b) { return a.time > b.time; });
  std::vector<RuleEntry> out;
  out.reserve(timed.size());
  for (auto& t : timed) out.push_back(std::move(t.entry));
  return out;
}

KnowledgeState load_knowledge_state() {
  KnowledgeState s;
  s.rules = list_rules();
  s.global_instructions_path = settings::config_dir() / "DRAV.md";
  std::error_code ec;
  // The error code form keeps a missing or unreadable path from throwing; it simply counts as not
  // existing, and the page then offers "Create".
  s.global_instructions_exists = fs::is_regular_file(s.global_instructions_path, ec);
  return s;
}

// Works in two steps: an exclusive create claims the name, then the contents replace the empty
// file in one go. The claim is what keeps a file already there from being overwritten, as the
// replacement alone would not refuse.
Status write_new_file(const fs::path& path, std::string_view bytes) {
  {
    auto fd = platform::create_new_file(path, 0666);
    if (!fd) return std::unexpected(fd.error());
  }
  if (auto w = core::replace_file_atomically(path, bytes); !w) {
    std::error_code ec;
    // Frees the claimed name so that a retry does not meet an empty leftover. A failure to remove
    // is ignored, and the write's own error is the one reported.
    fs::remove(path, ec);
    const Error cause = Error::from_errno(w.error().os_code, "");
    return fail(fmt::format("could not write {} ({})", path.string(),
                            w.error().os_code ? cause.message : std::string(io_kind_description(w.error().kind))),
                w.error().kind);
  }
  return {};
}

// Trying to create the file is itself the test for a free name, so there is no gap between looking
// and creating. If "New rule" and "New rule 2" exist, the third attempt makes "New rule 3".
Result<fs::path> new_rule_file() {
  const fs::path root = agent::ensure_drive_starters();
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return fail(ec.message(), io_kind_from_errno(ec.value()));
  for (int n = 1; n <= 999; ++n) {
    const fs::path path = root / (n == 1 ? std::string("New rule.rules.md") : fmt::format("New rule {}.rules.md", n));
    auto made = write_new_file(path, kRuleTemplate);
    if (made) return path;
    // Only a taken name is worth another number; a full disk or a missing permission would fail
    // the same way each time.
    if (made.error().kind != IoKind::AlreadyExists) return std::unexpected(made.error());
  }
  return fail("every name from \"New rule\" to \"New rule 999\" is taken", IoKind::AlreadyExists);
}

KnowledgeUpdate add_rule_update() {
  KnowledgeUpdate u;
  if (auto path = new_rule_file()) u.open_path = *path;
  else u.error = fmt::format("Could not create the rule: {}", path.error().message);
  // Read after the attempt, so the list includes the new file, and is refreshed on failure too.
  u.state = load_knowledge_state();
  return u;
}

KnowledgeUpdate create_instructions_update(const fs::path& path) {
  KnowledgeUpdate u;
  std::error_code ec;
  bool write = true;
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), ec);
    if (ec && ec != std::errc::file_exists) {
      u.error = fmt::format("Could not create DRAV.md: {}", ec.message());
      write = false;
    } else if (ec) {
      u.open_path = path;
      write = false;
    }
  }
  if (write) {
    auto made = write_new_file(path, kInstructionsTemplate);
    // A DRAV.md that appeared since the page was loaded is opened as it stands, with its contents
    // kept.
    if (made || made.error().kind == IoKind::AlreadyExists) u.open_path = path;
    else u.error = fmt::format("Could not create DRAV.md: {}", made.error().message);
  }
  u.state = load_knowledge_state();
  return u;
}

void knowledge_page(SettingsView& view, bool& changed, std::optional<SettingsAction>& action) {
  if (!view.knowledge_page) view.knowledge_page = std::make_shared<KnowledgePageState>();
  KnowledgePageState& page = *view.knowledge_page;
  // Polled before `idle` is worked out, so the button and link come back in the very frame the
  // answer arrives.
  poll_job(page, action);
  // Loads once per page state; later jobs bring their own fresh state with them.
  if (!page.load_started) {
    page.load_started = true;
    page.receiver = start_job([] { return KnowledgeUpdate{load_knowledge_state(), {}, {}}; });
  }
  const bool idle = !page.receiver;

  settings_page_header("Knowledge",
                       "What the agent follows with every message: your rules, and the DRAV.md instructions in your "
                       "projects.");
  settings_section_heading("Rules");
  if (settings_toggle_row("Rules",
                          "Rules help the agent follow your conventions, for a codebase or a workflow. Turning this off "
                          "applies to new conversations.",
                          view.settings.rules_enabled, false))
    changed = true;
  ImGui::Dummy(ImVec2(0, 2));

  settings_card("Your rules");
  const float width = ImGui::GetContentRegionAvail().x;
  if (!page.knowledge) {
    painted_line("Reading\u2026", 12, C::muted_text(), width);
    ImGui::Dummy(ImVec2(0, 8));
  } else if (page.knowledge->rules.empty()) {
    muted_wrapped("No rules yet. A rule is a short instruction the agent follows every time \u2014 \"use TypeScript "
                  "for new code\", for example.",
                  width);
    ImGui::Dummy(ImVec2(0, 8));
  } else {
    for (const RuleEntry& rule : page.knowledge->rules) {
      // The links all read "Open", so the path is what tells their IDs apart; names may repeat
      // between folders.
      ImGui::PushID(rule.path.c_str());
      const std::string summary = agent::flatten_to_one_line(rule.summary);
      card([&](float inner) {
        if (card_row(inner, rule.name, summary, false, "Open"))
          action = SettingsAction{settings_action::OpenInEditor{rule.path}};
      });
      ImGui::PopID();
      ImGui::Dummy(ImVec2(0, 6));
    }
  }
  ImGui::Dummy(ImVec2(0, 4));
  if (settings_button("Add rule", idle, 96, 28).clicked && idle)
    page.receiver = start_job([] { return add_rule_update(); });

  settings_card("Instructions in DRAV.md");
  card([&](float inner) {
    std::string detail = "Reading\u2026";
    std::optional<std::string_view> link;
    if (page.knowledge) {
      detail = fmt::format("{} \u2014 the agent follows it in every project.",
                           page.knowledge->global_instructions_path.string());
      // Without a link the row cannot be clicked, so no second job can take the place of a running
      // one here.
      if (idle) link = page.knowledge->global_instructions_exists ? "Open" : "Create";
    }
    if (card_row(inner, "Everywhere", detail, true, link)) {
      // A copy of its own: the worker may still be running when the page state is replaced or
      // dropped.
      const fs::path path = page.knowledge->global_instructions_path;
      if (page.knowledge->global_instructions_exists) action = SettingsAction{settings_action::OpenInEditor{path}};
      else page.receiver = start_job([path] { return create_instructions_update(path); });
    }
  });
  ImGui::Dummy(ImVec2(0, 6));
  card([&](float inner) {
    card_row(inner, "In a project",
             "Put a DRAV.md at the project's root, or in a folder for that folder alone. The agent reads every DRAV.md "
             "from the repository's root down to the folder you're working in.",
             true, std::nullopt);
  });
  ImGui::Dummy(ImVec2(0, 6));
}

}  // namespace drav::app
