/*
 * Holds one Drive object at a time as a variant, draws a form or a Markdown field for it and
 * writes it back to disk. The open functions read a file and hand it to bind, which swaps the
 * content and clears whatever belonged to the previous object. Each frame, show draws header and
 * body, which edit the content or raise flags, and then handles a requested load, finished values
 * and closing, in that order. Environment values are found on a separate thread and come back
 * through a mutex-guarded object that poll_resolving checks every frame. Team-shared paths are
 * read-only, which the write functions check for themselves.
 */
#include "tools/drive_editor.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>

#include "agent/drive/drive_objects.h"
#include "agent/ui/markdown_view/markdown_view.h"
#include "drav/core/clock.h"
#include "drav/core/file_read.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/ui/color.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"
#include "tools/mod.h"

namespace drav::tools {

namespace fs = std::filesystem;

namespace {

// The pause must be longer than this, not equal to it. It is measured from the last change to the
// Markdown text, so steady typing keeps putting the write off.
constexpr auto kAutosaveAfter = std::chrono::milliseconds(600);

ImU32 editor_col(ui::Rgba c) { return c.packed(); }
ui::Rgba tint(ui::Rgba c) { return ui::Rgba{c.r, c.g, c.b, 40}; }

// ASCII letters, digits and underscore, with no digit in front: "A1" and "_x" pass, while "1A",
// "A-B" and the empty name fail.
bool valid_shell_name(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// Both the confirmation for team sets and the accent on the source button depend on this list. A
// new source that runs a program has to be added here as well as to the picker, or a team set
// using it would load without asking. Unknown words count as running nothing.
bool runs_something(const relay::EnvVar& v) {
  return v.source == "command" || v.source == "1password" || v.source == "lastpass";
}

fs::path personal_folder() { return agent::ensure_drive_starters() / "Personal"; }

// A file there that does not read as its kind: the first write sets it aside.
bool unreadable_file(const fs::path& path, const std::function<bool(std::string_view)>& parses) {
  std::error_code ec;
  // A missing file is not unreadable: there is nothing to set aside, and the first save simply
  // creates it. The error_code overload keeps a failing lookup from throwing.
  if (!fs::exists(path, ec)) return false;
  auto text = core::read_utf8_file(path);
  return !text || !parses(*text);
}

// Set rows already confirmed this process, by path and content.
std::set<std::string>& confirmed_team_sets() {
  static std::set<std::string> s;
  return s;
}

// Hashing the set's text ties a confirmation to what was shown: if the file's commands change, the
// key changes and the user is asked again. The zero byte separates path and hash, as it cannot
// occur in a path.
std::string confirmation_key(const fs::path& path, const agent::EnvSet& set) {
  return path.string() + '\0' + std::to_string(std::hash<std::string>{}(agent::env_set_text(set)));
}

void section_label(std::string_view text) {
  std::string spaced;
  // Walks code points rather than bytes, so the thin space never lands inside a multi-byte
  // character.
  for (auto c : core::code_points(text)) {
    spaced += core::char_to_upper(c.value);
    spaced += "\xE2\x80\x89";  // a thin space after each character
  }
  ui::FontScope f(ui::monospace_font(10.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, editor_col(ui::muted_text_color()));
  ImGui::TextUnformatted(spaced.c_str());
  ImGui::PopStyleColor();
}

bool filled_button(const char* label, float min_w, float min_h, float rounding, float size) {
  ui::FontScope f(ui::monospace_font(size));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, rounding);
  ImGui::PushStyleColor(ImGuiCol_Button, editor_col(ui::accent_color()));
  ImGui::PushStyleColor(ImGuiCol_Text, editor_col(ui::rgb(255, 255, 255)));
  // Passing true measures only the part before "##", so the id suffix does not widen the button.
  // The minimum sizes give way to the text: with min_w 74, a text 40 wide gives a button of 74,
  // and one 60 wide gives 80.
  const ImVec2 text = ImGui::CalcTextSize(label, nullptr, true);
  const bool pressed = ImGui::Button(label, ImVec2(std::max(min_w, text.x + 20), std::max(min_h, text.y + 8)));
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar();
  return pressed;
}

bool title_line(const char* id, std::string& text, float size) {
  ui::FontScope f(ui::proportional_font(size));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  const bool changed = ui::text_field(id, text, "Add a title", false, ImGui::GetContentRegionAvail().x).changed;
  ImGui::PopStyleColor();
  return changed;
}

void description_line(const char* id, std::string& text) {
  ui::FontScope f(ui::proportional_font(12.5f));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ui::text_field(id, text, "Add a description", false, ImGui::GetContentRegionAvail().x);
  ImGui::PopStyleColor();
}

// Only paints: no item is submitted, so the cursor stays where it was and callers add their own
// space with Dummy.
void thin_rule() {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, p.y), ImVec2(p.x + ImGui::GetContentRegionAvail().x, p.y),
                                      editor_col(ui::divider_color()));
}

void chip(std::string_view text) {
  ui::FontScope f(ui::monospace_font(11.0f));
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  const ImVec2 box(size.x + 14, size.y + 6);
  // Callers put SameLine before each later chip, and NewLine undoes it when the chip would pass
  // the right edge. With the cursor at 260, an edge at 300 and a text 40 wide, the box is 54 wide
  // and would end at 314, so it moves to the next line.
  if (ImGui::GetCursorPosX() + box.x > ImGui::GetContentRegionMax().x && ImGui::GetCursorPosX() > 0) ImGui::NewLine();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(p, ImVec2(p.x + box.x, p.y + box.y), editor_col(tint(ui::accent_color())), 4.0f);
  dl->AddText(ImVec2(p.x + 7, p.y + 3), editor_col(ui::accent_color()), text.data(), text.data() + text.size());
  // Draw list calls take no layout space. The Dummy reserves the box so that the next SameLine
  // starts after it.
  ImGui::Dummy(box);
}

// The text field's callback: grows the string, keeps the cursor, and puts a chosen slash row
// in place of the '/' before the cursor.
struct MarkdownField {
  std::string* text = nullptr;
  // Set for a single frame. The callback clears it whether or not a '/' stood before the cursor,
  // so one choice cannot be inserted twice.
  const char* insert = nullptr;
  // A byte offset into the text; -1 means the callback did not report a cursor this frame, as when
  // the field is not active.
  int cursor = -1;
  // Tells draw_markdown that the text changed through the menu, so that it marks the text dirty
  // and skips the slash check for this frame.
  bool inserted = false;
};

// Serves two events. Resize only matches the string to the field's buffer; the other one, asked
// for with CallbackAlways, does the insertion and reports the cursor.
int markdown_callback(ImGuiInputTextCallbackData* data) {
  auto* f = static_cast<MarkdownField*>(data->UserData);
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    f->text->resize(std::size_t(data->BufTextLen));
    // The resize may have moved the string's storage, so ImGui must be given the new address
    // before it writes on.
    data->Buf = f->text->data();
    return 0;
  }
  if (f->insert) {
    const int at = data->CursorPos;
    if (at > 0 && data->Buf[at - 1] == '/') {
      // The '/' goes first and the row's text takes its place. For "ab/" with the cursor at 3 and
      // the insert "# ", byte 2 is deleted, "# " goes in at 2 and the cursor lands at 2 + 2 = 4,
      // after "ab# ".
      data->DeleteChars(at - 1, 1);
      data->InsertChars(at - 1, f->insert);
      data->CursorPos = at - 1 + int(std::strlen(f->insert));
      data->SelectionStart = data->SelectionEnd = data->CursorPos;
      f->inserted = true;
    }
    f->insert = nullptr;
  }
  f->cursor = data->CursorPos;
  return 0;
}

}  // namespace

// Resolves row by row in order, so the limit applies to each row and the whole call can take as
// long as the number of rows times the limit. Rows whose trimmed name is not a valid shell name
// are left out before their value is resolved; repeated names are kept in order.
EnvPairs resolve_env_vars(const std::vector<relay::EnvVar>& vars, std::chrono::milliseconds limit) {
  EnvPairs out;
  for (const relay::EnvVar& v : vars) {
    const std::string_view name = core::trim(v.name);
    if (!valid_shell_name(name)) continue;
    out.emplace_back(std::string(name), relay::resolve_env_value(v, limit));
  }
  return out;
}

// The pointers lead into set.vars, so they hold only until that vector is changed or destroyed.
// Callers here use them up at once.
std::vector<const relay::EnvVar*> running_rows(const agent::EnvSet& set) {
  std::vector<const relay::EnvVar*> out;
  for (const relay::EnvVar& v : set.vars)
    if (runs_something(v)) out.push_back(&v);
  return out;
}

// Shared by the editor and its worker thread. An empty optional means the worker is still busy,
// while an engaged but empty list means it finished without a usable name. When the editor drops
// its reference, the worker still has a valid place to write and the answer goes nowhere.
struct DriveEditor::Resolve {
  std::mutex mutex;
  std::optional<EnvPairs> result;
};

DriveEditor::DriveEditor() : env_limit_(relay::kSecretCommandLimit) {}
DriveEditor::~DriveEditor() = default;
DriveEditor::DriveEditor(DriveEditor&&) noexcept = default;
DriveEditor& DriveEditor::operator=(DriveEditor&&) noexcept = default;

// Both the stamp of the last edit and the autosave check go through here, so they are compared on
// the same clock whether or not clock_ is set.
std::chrono::steady_clock::time_point DriveEditor::now() const {
  return clock_ ? clock_->steady_now() : std::chrono::steady_clock::now();
}

// Worked out from the path on each call instead of being stored. A new object has no path yet and
// therefore counts as editable.
bool DriveEditor::read_only() const {
  if (const auto* m = std::get_if<MarkdownContent>(&content_)) return agent::is_team_shared_drive_path(m->path);
  std::optional<fs::path> path;
  if (const auto* w = std::get_if<WorkflowContent>(&content_)) path = w->path;
  if (const auto* p = std::get_if<PromptContent>(&content_)) path = p->path;
  if (const auto* e = std::get_if<EnvContent>(&content_)) path = e->path;
  return path && agent::is_team_shared_drive_path(*path);
}

std::string DriveEditor::title() const {
  // The object's own name wins, then the name derived from its file, then "Untitled", which an
  // unsaved object without a name gets.
  auto pick = [](const std::string& field, const std::optional<fs::path>& path) {
    if (!field.empty()) return field;
    std::string name = path ? agent::drive_display_name(*path) : std::string();
    return name.empty() ? std::string("Untitled") : name;
  };
  if (const auto* w = std::get_if<WorkflowContent>(&content_)) return pick(w->workflow.name, w->path);
  if (const auto* p = std::get_if<PromptContent>(&content_)) return pick(p->prompt.title, p->path);
  if (const auto* e = std::get_if<EnvContent>(&content_)) return pick(e->set.title, e->path);
  if (const auto* m = std::get_if<MarkdownContent>(&content_)) return agent::drive_display_name(m->path);
  return {};
}

// Every change of content comes through here, closing included. The old content is dropped without
// being written, so Markdown edits still pending must go through write_pending first, as close
// does.
void DriveEditor::bind(Content content, const std::optional<fs::path>&, bool unreadable) {
  content_ = std::move(content);
  // show uses this number as an ImGui id, so the widgets of a newly bound object do not take over
  // cursor, scroll or edit state from the previous one.
  ++generation_;
  unreadable_ = unreadable;
  resolve_.reset();  // a later answer for the replaced set is dropped
  confirm_rows_.clear();
  close_requested_ = false;
  load_requested_ = false;
}

void DriveEditor::open_workflow(const std::optional<fs::path>& path) {
  WorkflowContent c{path ? agent::read_workflow(*path) : agent::Workflow{}, path};
  // A file that exists but does not parse still opens. The flag makes the first write move that
  // file aside instead of replacing it.
  const bool bad = path && unreadable_file(*path, [](std::string_view t) { return agent::parse_workflow(t).has_value(); });
  bind(std::move(c), path, bad);
}

void DriveEditor::open_prompt(const std::optional<fs::path>& path) {
  PromptContent c{{}, path};
  bool bad = false;
  if (path) {
    auto text = core::read_utf8_file(*path);
    // Parses once and uses the result for both the content and the unreadable flag. On failure the
    // prompt stays blank, and the flag is set only if a file is really there.
    auto parsed = text ? library::PromptObj::deserialize(*text) : fail(std::string());
    if (parsed) c.prompt = std::move(*parsed);
    std::error_code ec;
    bad = !parsed && fs::exists(*path, ec);
  }
  bind(std::move(c), path, bad);
}

void DriveEditor::open_env_set(const std::optional<fs::path>& path) {
  EnvContent c{path ? agent::read_env_set(*path) : agent::EnvSet{}, path, {}, std::nullopt};
  // Gives an empty set one blank row to type into. The row exists only in memory until the set is
  // saved.
  if (c.set.vars.empty()) c.set.vars.push_back(relay::EnvVar{"", "", "literal", ""});
  const bool bad = path && unreadable_file(*path, [](std::string_view t) { return agent::parse_env_set(t).has_value(); });
  bind(std::move(c), path, bad);
}

void DriveEditor::open_markdown(const fs::path& path) {
  MarkdownContent c;
  c.path = path;
  c.text = agent::read_drive_text(path);
  c.last_edit = now();
  // Team documents open rendered, and draw_markdown keeps them that way; personal ones open for
  // editing.
  c.preview = agent::is_team_shared_drive_path(path);
  // Any text counts as valid Markdown, so only a file that exists and cannot be read as UTF-8 is
  // marked unreadable.
  const bool bad = unreadable_file(path, [](std::string_view) { return true; });
  bind(std::move(c), path, bad);
}

bool DriveEditor::open_path(const fs::path& path, agent::DriveKind kind) {
  switch (kind) {
    case agent::DriveKind::Workflow: open_workflow(path); return true;
    case agent::DriveKind::EnvSet: open_env_set(path); return true;
    case agent::DriveKind::Notebook:
    case agent::DriveKind::Rules: open_markdown(path); return true;
    // Folders and prompts end up here too: false tells the caller that nothing was opened and that
    // the content stays as it was.
    default: return false;
  }
}

// All writes of the editor pass through here, which is why the team check is repeated even though
// callers make it too. False means nothing was written to a team path, or that the write itself
// did not succeed.
bool DriveEditor::write_object_bytes(const fs::path& path, std::string_view bytes) {
  if (agent::is_team_shared_drive_path(path)) return false;
  if (unreadable_) {
    (void)agent::set_aside_unreadable(path);
    // Cleared so that only the first write after opening moves the file aside; later ones would
    // otherwise move away what the editor itself has just saved.
    unreadable_ = false;
  }
  return agent::write_drive_text(path, bytes);
}

void DriveEditor::save() {
  if (read_only()) return;
  // A new object takes a free name, so Create never replaces another object's file.
  auto target = [](const std::optional<fs::path>& path, const std::string& title, std::string_view suffix) {
    return path ? *path : agent::free_drive_path(personal_folder(), agent::sanitize_object_name(title), suffix);
  };
  if (auto* w = std::get_if<WorkflowContent>(&content_)) {
    (void)write_object_bytes(target(w->path, w->workflow.name, ".workflow.json"), agent::workflow_text(w->workflow));
    // Closing replaces content_, which leaves w dangling, so it must come after the last use of w.
    // The prompt branch follows the same order.
    close();
  } else if (auto* p = std::get_if<PromptContent>(&content_)) {
    (void)write_object_bytes(target(p->path, p->prompt.title, ".prompt.json"), p->prompt.serialize());
    close();
  } else if (auto* e = std::get_if<EnvContent>(&content_)) {
    // An environment set stays open after saving, unlike a workflow or a prompt. Its path is
    // therefore kept and stored: without that, a second Save of a new set would pick another free
    // name and create a second file.
    const fs::path path = target(e->path, e->set.title, ".env.json");
    (void)write_object_bytes(path, agent::env_set_text(e->set));
    e->path = path;
  }
}

// Does nothing for other kinds, for unchanged text and for team paths, so it can be called at any
// time.
void DriveEditor::write_pending() {
  auto* m = std::get_if<MarkdownContent>(&content_);
  if (!m || !m->dirty || agent::is_team_shared_drive_path(m->path)) return;
  (void)write_object_bytes(m->path, m->text);
  m->dirty = false;
}

void DriveEditor::close() {
  write_pending();
  bind(std::monostate{}, std::nullopt, false);
}

bool DriveEditor::resolving() const { return resolve_ != nullptr; }

// The worker gets its own copies of the rows and the limit and no pointer to the editor, so the
// rows can be edited, or the editor moved or closed, while it runs.
void DriveEditor::start_resolving(std::vector<relay::EnvVar> vars) {
  auto job = std::make_shared<Resolve>();
  resolve_ = job;
  const auto limit = env_limit_;
  // A source that hangs must not hold the window: the commands run here, each within the limit.
  const auto started = core::spawn_named("drav-env-load", [job, vars = std::move(vars), limit] {
    EnvPairs pairs = resolve_env_vars(vars, limit);
    // Taken only once all values are ready. Holding the lock while commands run would make
    // poll_resolving block the window.
    std::lock_guard lock(job->mutex);
    job->result = std::move(pairs);
  });
  if (!started) resolve_.reset();  // nothing will answer: the button comes back
}

std::optional<EnvPairs> DriveEditor::poll_resolving() {
  if (!resolve_) return std::nullopt;
  std::optional<EnvPairs> got;
  {
    // The inner scope releases the lock before resolve_ is reset below: that reset may free the
    // object the mutex lives in.
    std::lock_guard lock(resolve_->mutex);
    got = std::move(resolve_->result);
  }
  if (!got) {
    // The worker does not wake the window itself, so another frame is requested to look again.
    ui::request_repaint_after(std::chrono::milliseconds(50));
    return std::nullopt;
  }
  resolve_.reset();
  // Checked after the reset, so the Load button comes back even when no row had a usable name; the
  // caller just gets nothing to load.
  if (got->empty()) return std::nullopt;
  return got;
}

// Ignored while an earlier load is running. Personal sets and team sets with only literal values
// go straight to the worker; a team set that runs something first fills confirm_rows_ and waits
// for confirm_run.
void DriveEditor::start_load() {
  auto* e = std::get_if<EnvContent>(&content_);
  if (!e || resolving()) return;
  // A team set runs commands its author chose: the user sees them before anything runs.
  if (read_only() && e->path && !running_rows(e->set).empty() &&
      !confirmed_team_sets().contains(confirmation_key(*e->path, e->set))) {
    confirm_rows_.clear();
    for (const relay::EnvVar* v : running_rows(e->set)) confirm_rows_.push_back(v->source + ": " + v->value);
    return;
  }
  start_resolving(e->set.vars);
}

void DriveEditor::confirm_run(bool run) {
  auto* e = std::get_if<EnvContent>(&content_);
  // Read before the rows are cleared. Without rows waiting, a call does nothing, so this cannot
  // start a load that start_load did not ask about.
  const bool waiting = !confirm_rows_.empty();
  confirm_rows_.clear();
  if (!e || !waiting || !run) return;
  // Remembered before starting, so the next load of the same path with the same text skips the
  // question. Cancelling stores nothing and the question returns.
  if (e->path) confirmed_team_sets().insert(confirmation_key(*e->path, e->set));
  start_resolving(e->set.vars);
}

void DriveEditor::draw_header_bar() {
  const bool ro = read_only();
  {
    ui::FontScope f(ui::monospace_font(10.5f));
    const char* badge = ro ? "Team \xC2\xB7 read-only" : "Personal";
    const ImVec2 t = ImGui::CalcTextSize(badge);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 box(t.x + 18, t.y + 6);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRect(p, ImVec2(p.x + box.x, p.y + box.y), editor_col(ui::border_color()), 10.0f);
    dl->AddText(ImVec2(p.x + 9, p.y + 3), editor_col(ui::muted_text_color()), badge);
    ImGui::Dummy(box);
  }
  ImGui::SameLine();
  if (std::holds_alternative<WorkflowContent>(content_) || std::holds_alternative<PromptContent>(content_) ||
      std::holds_alternative<EnvContent>(content_)) {
    bool has_path = false;
    if (const auto* w = std::get_if<WorkflowContent>(&content_)) has_path = w->path.has_value();
    if (const auto* p = std::get_if<PromptContent>(&content_)) has_path = p->path.has_value();
    if (const auto* e = std::get_if<EnvContent>(&content_)) has_path = e->path.has_value();
    if (!ro) {
      if (filled_button(has_path ? "Save##dedit_save" : "Create##dedit_save", 74, 26, 6, 12.5f)) save();
      ImGui::SameLine(0, 6);
    }
    // Asks content_ again instead of reusing an earlier pointer, because Save just above may have
    // closed the object.
    if (std::holds_alternative<EnvContent>(content_)) {
      ImGui::BeginDisabled(resolving());
      ui::FontScope f(ui::monospace_font(11.5f));
      ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 5.0f);
      // Only raises a flag. show acts on it after the body is drawn, so the confirmation rows do
      // not change halfway through a frame.
      if (ImGui::Button("Load \xE2\x8C\x84##env_load")) load_requested_ = true;
      ImGui::PopStyleVar();
      ImGui::SetItemTooltip("Resolve values and export into the active session");
      ImGui::EndDisabled();
    }
  } else if (auto* m = std::get_if<MarkdownContent>(&content_)) {
    if (!ro) {
      ui::FontScope f(ui::proportional_font(11.5f));
      if (ImGui::SmallButton(m->preview ? "Preview  \xF0\x9F\x91\x81##nb_mode" : "Editing  \xE2\x9C\x8E##nb_mode"))
        m->preview = !m->preview;
      ImGui::SetItemTooltip("Toggle preview");
    }
  }
}

void DriveEditor::draw_workflow(WorkflowContent& c) {
  ImGui::Dummy(ImVec2(0, 12));
  title_line("wf_title", c.workflow.name, 16.5f);
  thin_rule();
  ImGui::Dummy(ImVec2(0, 2));
  description_line("wf_desc", c.workflow.description);
  ImGui::Dummy(ImVec2(0, 16));
  section_label("Command");
  ImGui::Dummy(ImVec2(0, 6));
  {
    ui::FontScope f(ui::monospace_font(11.5f));
    ui::text_field("wf_cmd", c.workflow.command, "echo \"{argument}\"", true, ImGui::GetContentRegionAvail().x, 90);
  }
  // Derived from the command text every frame, so the chips follow the typing and nothing about
  // them needs saving.
  const auto args = agent::workflow_arguments(c.workflow.command);
  if (!args.empty()) {
    ImGui::Dummy(ImVec2(0, 8));
    {
      ui::FontScope f(ui::monospace_font(11.0f));
      ImGui::PushStyleColor(ImGuiCol_Text, editor_col(ui::muted_text_color()));
      ImGui::TextUnformatted("Arguments");
      ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0, 4));
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (i) ImGui::SameLine(0, 6);
      chip(args[i]);
    }
  }
}

void DriveEditor::draw_prompt(PromptContent& c) {
  ImGui::Dummy(ImVec2(0, 12));
  title_line("pr_title", c.prompt.title, 16.5f);
  thin_rule();
  ImGui::Dummy(ImVec2(0, 2));
  description_line("pr_desc", c.prompt.description);
  ImGui::Dummy(ImVec2(0, 16));
  {
    ui::FontScope f(ui::proportional_font(12.5f));
    ui::text_field("pr_body", c.prompt.body,
                   "Enter your prompt here (e.g. 'Create a function to sort an array of objects by date' or 'Help me "
                   "debug this React component')",
                   true, ImGui::GetContentRegionAvail().x, 120);
  }
  ImGui::Dummy(ImVec2(0, 12));
  section_label("Arguments");
  ImGui::SameLine();
  // Adds the placeholder at the end of the body, not at the cursor.
  if (ImGui::SmallButton("+##pr_arg")) c.prompt.body += " {argument}";
  ImGui::SetItemTooltip("Insert an {argument} placeholder");
}

void DriveEditor::draw_env(EnvContent& c) {
  const bool ro = read_only();
  ImGui::Dummy(ImVec2(0, 12));
  title_line("env_title", c.set.title, 16.5f);
  thin_rule();
  ImGui::Dummy(ImVec2(0, 2));
  description_line("env_desc", c.set.description);
  ImGui::Dummy(ImVec2(0, 16));
  section_label("Variables");
  ImGui::SameLine();
  if (ImGui::SmallButton("+##env_add")) c.set.vars.push_back(relay::EnvVar{"", "", "literal", ""});
  ImGui::SetItemTooltip("Add a variable");
  ImGui::Dummy(ImVec2(0, 6));
  // Removal waits until the loop is over: erasing inside it would invalidate v and shift the rows
  // still to be drawn.
  std::optional<std::size_t> remove;
  for (std::size_t i = 0; i < c.set.vars.size(); ++i) {
    relay::EnvVar& v = c.set.vars[i];
    // The rows reuse the same widget ids, and the index keeps them apart.
    ImGui::PushID(int(i));
    {
      ui::FontScope f(ui::monospace_font(11.5f));
      ui::text_field("env_k", v.name, "Variable", false, 92);
      ImGui::SameLine(0, 4);
      // revealed holds row indexes and only affects display. Rows of a read-only set are shown in
      // clear without it, since the Reveal button is disabled there.
      const bool clear = ro || c.revealed.contains(i);
      // Leaves 118 to the right for the row's three buttons, but keeps the field at least 60 wide
      // in a narrow panel.
      ui::text_field("env_v", v.value, "Value", false, std::max(60.0f, ImGui::GetContentRegionAvail().x - 118), 0,
                     clear ? 0 : ImGuiInputTextFlags_Password);
    }
    // Glyph buttons of 22 by 24 with a fill only under the pointer: a framed button clips
    // its label to the frame's padding, which cut the eye.
    const auto row_button = [](const char* id, const char* glyph, ImU32 colour, const char* tip) {
      const bool clicked = ImGui::InvisibleButton(id, ImVec2(22, 24));
      const ImRect r(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
      ImDrawList* dl = ImGui::GetWindowDrawList();
      if (ImGui::IsItemHovered()) dl->AddRectFilled(r.Min, r.Max, ImGui::GetColorU32(ImGuiCol_ButtonHovered), 4.0f);
      const ImVec2 size = ImGui::CalcTextSize(glyph);
      dl->AddText(ImVec2(r.GetCenter().x - size.x / 2, r.GetCenter().y - size.y / 2), colour, glyph);
      ImGui::SetItemTooltip("%s", tip);
      return clicked;
    };
    ImGui::SameLine(0, 2);
    const ImU32 plain = ImGui::GetColorU32(ImGuiCol_Text);
    if (row_button("env_btn0", "\xF0\x9F\x91\x81", c.revealed.contains(i) ? editor_col(ui::accent_color()) : plain, "Reveal")) {
      // erase returns how many entries it removed, so a zero means the row was hidden and should
      // now be shown.
      if (!c.revealed.erase(i)) c.revealed.insert(i);
    }
    ImGui::SameLine(0, 0);
    if (row_button("env_btn1", "\xE2\x9A\xBF", runs_something(v) ? editor_col(ui::accent_color()) : plain, "Value source"))
      c.picker = i;
    ImGui::SameLine(0, 0);
    if (row_button("env_btn2", "\xE2\x80\x93", plain, "Remove")) remove = i;
    if (!v.source.empty() && v.source != "literal") {
      ImGui::Indent(98);
      ui::FontScope f(ui::monospace_font(9.5f));
      const std::string tag = "via " + v.source;
      const ImVec2 t = ImGui::CalcTextSize(tag.c_str());
      const ImVec2 p = ImGui::GetCursorScreenPos();
      ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + t.x + 14, p.y + t.y + 4),
                                                editor_col(tint(ui::accent_color())), 4.0f);
      ImGui::GetWindowDrawList()->AddText(ImVec2(p.x + 7, p.y + 2), editor_col(ui::accent_color()), tag.c_str());
      ImGui::Dummy(ImVec2(t.x + 14, t.y + 4));
      ImGui::Unindent(98);
    }
    ImGui::Dummy(ImVec2(0, 5));
    ImGui::PopID();
  }
  if (remove) {
    const std::size_t i = *remove;
    c.set.vars.erase(c.set.vars.begin() + std::ptrdiff_t(i));
    std::set<std::size_t> moved;
    // Indexes above the removed row move down by one, or the wrong values would be revealed.
    // Removing row 1 with {0, 1, 3} revealed leaves {0, 2}. The picker follows the same rule and
    // closes if its own row went away.
    for (std::size_t r : c.revealed)
      if (r != i) moved.insert(r > i ? r - 1 : r);
    c.revealed = std::move(moved);
    if (c.picker == i) c.picker.reset();
    else if (c.picker && *c.picker > i) c.picker = *c.picker - 1;
  }
}

void DriveEditor::draw_markdown(MarkdownContent& c) {
  const bool ro = read_only();
  if (ro) c.preview = true;
  ImGui::Dummy(ImVec2(0, 10));
  if (c.preview) {
    ImGui::BeginChild("nb_preview", ImVec2(0, 0));
    // One rendering cache per thread serves every Drive preview.
    thread_local agent::MarkdownViewCache cache;
    agent::begin_show(cache);
    agent::show_markdown(cache, c.text, agent::MarkdownViewOptions{}, 13.0f, 17.0f, ui::FontFamily::Proportional);
    ImGui::EndChild();
    return;
  }
  // The menu's keys are asked for before the text field is submitted, so that while the menu is
  // open they move or choose a row instead of moving the cursor or adding a line.
  const ImGuiID menu_owner = ImGui::GetID("nb_slash");
  const char* insert = nullptr;
  if (c.slash_open) {
    if (ui::take_chord(ImGuiKey_Escape, menu_owner)) c.slash_open = false;
    if (ui::take_chord(ImGuiKey_DownArrow, menu_owner)) c.slash_row = (c.slash_row + 1) % kSlashRowCount;
    // Adding the count before subtracting keeps the left side of % from going negative: from row 0
    // this gives the last row.
    if (ui::take_chord(ImGuiKey_UpArrow, menu_owner)) c.slash_row = (c.slash_row + kSlashRowCount - 1) % kSlashRowCount;
    if (ui::take_chord(ImGuiKey_Enter, menu_owner) || ui::take_chord(ImGuiKey_KeypadEnter, menu_owner)) {
      insert = kSlashRows[c.slash_row].text;
      c.slash_open = false;
    }
  }
  ImGui::BeginChild("nb_scroll", ImVec2(0, 0));
  ui::FontScope f(ui::proportional_font(13.0f));
  const ImVec2 field_pos = ImGui::GetCursorScreenPos();
  MarkdownField field{&c.text, insert, -1, false};
  const float row_h = ImGui::GetTextLineHeight();
  // The field edits the string's own storage. The size passed is the capacity plus one for the
  // closing zero, and markdown_callback resizes the string when the text outgrows it.
  const bool changed = ImGui::InputTextMultiline(
      "##nb_text", c.text.data(), c.text.capacity() + 1, ImVec2(ImGui::GetContentRegionAvail().x, row_h * 24),
      ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackAlways, markdown_callback, &field);
  // ImGui's multi-line field takes no hint text, so the hint is painted over it while the field is
  // empty and not in use.
  if (c.text.empty() && !ImGui::IsItemActive()) {
    ImGui::GetWindowDrawList()->AddText(ImVec2(field_pos.x + 4, field_pos.y + 3), editor_col(ui::muted_text_color()),
                                        "Type text or Markdown, or '/' to insert\xE2\x80\xA6");
  }
  if (changed || field.inserted) {
    c.dirty = true;
    c.last_edit = now();
  }
  // The menu opens only when an edit in this frame leaves a '/' right before the cursor; moving
  // the cursor next to an old '/' does not open it. Any other character before the cursor closes
  // it. Without a reported cursor the menu stays as it was.
  if (field.cursor >= 0 && !field.inserted) {
    const bool slash = field.cursor > 0 && std::size_t(field.cursor) <= c.text.size() && c.text[field.cursor - 1] == '/';
    if (slash && !c.slash_open && changed) {
      c.slash_open = true;
      c.slash_row = 0;
    } else if (!slash) {
      c.slash_open = false;
    }
  }
  if (c.slash_open) {
    // Column and line of the cursor place the menu under it (the text's end without a cursor).
    const std::size_t at = field.cursor >= 0 ? std::min(std::size_t(field.cursor), c.text.size()) : c.text.size();
    const std::string_view before(c.text.data(), at);
    const std::size_t nl = before.rfind('\n');
    // Counts characters, not bytes, after the last newline. For "ab\ncd/" with the cursor at the
    // end, column is 3 and line is 2, so the menu starts two line heights below the field's top.
    // The width of "m" only approximates the column in a proportional font.
    const std::size_t column = core::char_count(nl == std::string_view::npos ? before : before.substr(nl + 1));
    const std::size_t line = std::size_t(std::count(before.begin(), before.end(), '\n')) + 1;
    const float m = ImGui::CalcTextSize("m").x;
    ImGui::SetNextWindowPos(ImVec2(field_pos.x + float(column) * m, field_pos.y + float(line) * row_h + 3));
    ImGui::SetNextWindowSize(ImVec2(170, 0));
    // NoFocusOnAppearing leaves the focus in the text field, so typing goes on while the menu is
    // shown.
    ImGui::Begin("##nb_slash_menu", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_Tooltip);
    ui::FontScope rf(ui::proportional_font(12.0f));
    for (int i = 0; i < kSlashRowCount; ++i) {
      ImGui::PushID(i);
      const ImVec2 p = ImGui::GetCursorScreenPos();
      const bool clicked = ImGui::InvisibleButton("nb_slash_it", ImVec2(170, 23));
      const bool lit = i == c.slash_row || ImGui::IsItemHovered();
      if (lit) ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + 170, p.y + 23), editor_col(ui::row_highlight_color()), 4.0f);
      ImGui::GetWindowDrawList()->AddText(ImVec2(p.x + 12, p.y + 4), ImGui::GetColorU32(ImGuiCol_Text), kSlashRows[i].label);
      if (clicked) {
        // Chosen on the next frame, as if Enter were pressed with the field still focused.
        c.slash_row = i;
        ImGui::GetIO().AddKeyEvent(ImGuiKey_Enter, true);
        ImGui::GetIO().AddKeyEvent(ImGuiKey_Enter, false);
      }
      ImGui::PopID();
    }
    ImGui::End();
  }
  ImGui::EndChild();
  // A frame is needed to notice the pause, so one is requested while edits wait. If those requests
  // bring the only frames, at 300, 600 and 900 ms after the last key, the write happens at 900,
  // because 600 is not yet over the limit.
  if (c.dirty && !ro) {
    const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now() - c.last_edit);
    if (idle > kAutosaveAfter) {
      (void)write_object_bytes(c.path, c.text);
      c.dirty = false;
    } else {
      ui::request_repaint_after(std::chrono::milliseconds(300));
    }
  }
}

std::optional<PanelAction> DriveEditor::show(ui::Rect rect) {
  if (!is_open()) return std::nullopt;
  const float x0 = rect.min.x, y0 = rect.min.y, x1 = rect.max.x, y1 = rect.max.y;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), editor_col(ui::panel_fill_color()));
  dl->AddLine(ImVec2(x1 - 1, y0), ImVec2(x1 - 1, y1), editor_col(ui::border_color()));
  dl->AddRectFilled(ImVec2(x0, y0), ImVec2(x1 - 1, y0 + 34), editor_col(ui::card_fill_color()));
  {
    ui::FontScope f(ui::medium_font(12.5f));
    const std::string t = title();
    const float h = ImGui::GetTextLineHeight();
    dl->AddText(ImVec2(x0 + 14, y0 + (34 - h) / 2), editor_col(ui::strong_text_color()), t.c_str());
  }
  // The close cross.
  ImGui::SetCursorScreenPos(ImVec2(x1 - 18 - 10, y0 + 17 - 10));
  // Closing is put off to the end of the frame, since the code below still draws from content_.
  if (ImGui::InvisibleButton("dedit_close", ImVec2(20, 20))) close_requested_ = true;
  {
    const bool hot = ImGui::IsItemHovered();
    const ImU32 c = editor_col(hot ? ui::strong_text_color() : ui::muted_text_color());
    const float cx = x1 - 18, cy = y0 + 17;
    dl->AddLine(ImVec2(cx - 4, cy - 4), ImVec2(cx + 4, cy + 4), c, 1.5f);
    dl->AddLine(ImVec2(cx + 4, cy - 4), ImVec2(cx - 4, cy + 4), c, 1.5f);
  }
  const auto* env_before = std::get_if<EnvContent>(&content_);
  // Noted before the body is drawn, so a picker opened during this frame is not tested for outside
  // clicks until the next one.
  const bool picker_was_open = env_before && env_before->picker;
  const ImVec2 body_min(x0 + 16, y0 + 34 + 12), body_max(x1 - 17, y1 - 10);
  ImGui::SetCursorScreenPos(body_min);
  ImGui::PushID(static_cast<int>(generation_));
  ImGui::BeginChild("##drive_editor_body", ImVec2(std::max(1.0f, body_max.x - body_min.x), std::max(1.0f, body_max.y - body_min.y)));
  draw_header_bar();
  const bool ro = read_only();
  // Markdown is left enabled because a read-only document is shown as a preview that must still
  // scroll. The other kinds rely on this to block their fields and row buttons.
  ImGui::BeginDisabled(ro && !std::holds_alternative<MarkdownContent>(content_));
  // content_ is looked up only after the header bar, because Save there can close the object; then
  // none of the branches matches.
  if (auto* w = std::get_if<WorkflowContent>(&content_)) draw_workflow(*w);
  else if (auto* p = std::get_if<PromptContent>(&content_)) draw_prompt(*p);
  else if (auto* e = std::get_if<EnvContent>(&content_)) draw_env(*e);
  else if (auto* m = std::get_if<MarkdownContent>(&content_)) draw_markdown(*m);
  ImGui::EndDisabled();
  // Team sets: the commands are shown before any runs.
  if (const auto& rows = confirmation_rows(); !rows.empty()) {
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::TextWrapped("This team set runs these to find its values:");
    for (const std::string& row : rows) ImGui::BulletText("%s", row.c_str());
    if (filled_button("Run and load##env_confirm", 0, 24, 5, 11.5f)) confirm_run(true);
    ImGui::SameLine();
    if (ImGui::Button("Cancel##env_cancel")) confirm_run(false);
  }
  ImGui::EndChild();
  ImGui::PopID();
  // The value-source picker floats over the editor.
  if (auto* e = std::get_if<EnvContent>(&content_); e && e->picker && !ro) {
    static constexpr std::pair<const char*, const char*> kSources[] = {
        {"literal", "abc Literal"}, {"command", ">_  Command"}, {"1password", "\xF0\x9F\x94\x91 1Password"},
        {"lastpass", "\xF0\x9F\x94\x91 LastPass"}};
    ImGui::SetNextWindowPos(ImVec2(x1 - 170, y0 + 200));
    ImGui::SetNextWindowSize(ImVec2(150, 0));
    ImGui::Begin("##env_source_picker", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
    // The flag keeps the window counted as hovered while one of its own rows is held down;
    // otherwise pressing a source would look like a click outside.
    bool inside = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    ui::FontScope f(ui::proportional_font(11.5f));
    for (const auto& [word, label] : kSources) {
      ImGui::PushID(word);
      const ImVec2 p = ImGui::GetCursorScreenPos();
      const bool clicked = ImGui::InvisibleButton("env_src", ImVec2(150, 24));
      if (ImGui::IsItemHovered())
        ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + 150, p.y + 24), editor_col(ui::row_highlight_color()), 4.0f);
      ImGui::GetWindowDrawList()->AddText(ImVec2(p.x + 10, p.y + 5), ImGui::GetColorU32(ImGuiCol_Text), label);
      if (clicked && *e->picker < e->set.vars.size()) {
        // Only the source changes. The value text stays and is read in the new way at the next
        // load.
        e->set.vars[*e->picker].source = word;
        e->picker.reset();
        inside = true;
      }
      ImGui::PopID();
      // Choosing a source empties the picker, and the remaining rows index through it, so the loop
      // ends here.
      if (!e->picker) break;
    }
    ImGui::End();
    if (e->picker && (ImGui::IsKeyPressed(ImGuiKey_Escape) || (picker_was_open && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !inside)))
      e->picker.reset();
  }
  if (load_requested_) {
    load_requested_ = false;
    start_load();
  }
  std::optional<PanelAction> answer;
  // Collected before closing: close goes through bind, which drops the pending result, so values
  // that are ready in the closing frame still reach the caller.
  if (auto vars = poll_resolving()) answer = panel_action::LoadEnvIntoPane{std::move(*vars)};
  if (close_requested_) close();
  return answer;
}

}  // namespace drav::tools
