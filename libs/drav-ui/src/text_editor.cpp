/*
 * Runs and draws a text editor inside ImGui, on a string the caller owns. What must last between
 * frames (cursor, scroll, undo steps, line starts, laid-out lines) is held per context and editor
 * id and goes with the context. A frame takes in outside changes to the string, settles focus,
 * applies mouse and keys through Edit, scrolls to the caret and draws. Cursor positions count
 * characters while the string is cut in bytes, and Edit converts between the two.
 */
#include "drav/ui/text_editor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include <imgui.h>
#include <imgui_internal.h>

#include "drav/core/utf8.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/repaint.h"

namespace drav::ui {
namespace {

constexpr std::size_t kUndoLimit = 200;
// The toolkit's caret blink: on for 0.8 s of every 1.2 s, solid for 0.3 s after input.
constexpr float kBlinkPeriod = 1.2f;
constexpr float kBlinkOn = 0.8f;
// The blink clock is set to this after input. The caret is lit below zero and up to 0.8, so it
// first goes dark 1.1 s after the last key.
constexpr float kBlinkRest = -0.3f;
// After this long without input the caret stays lit and asks for no frames, as desktop
// toolkits do: a window left alone draws nothing.
constexpr float kBlinkFor = 10.0f;

// One undo step as the bytes it replaced, so a keystroke in a long text copies no text.
struct Snapshot {
  // The offset holds for the text right after the steps below this one, so steps can only be
  // undone from the top of the stack down.
  std::size_t byte = 0;
  std::string removed, inserted;
  std::size_t cursor = 0, anchor = 0;              // before the step
  std::size_t cursor_after = 0, anchor_after = 0;  // after it
};

// None stands for a caret move, an undo or an outside change, so typing after one of these starts
// a new undo step.
enum class EditKind : std::uint8_t { None, Typing, Other };

// Code mode lays out one line at a time: only the lines a frame shows or asks about.
struct LineLayout {
  std::size_t line = 0;
  std::string text;  // the line with its line feed
  std::vector<TextSection> sections;
  std::shared_ptr<const Galley> galley;
  bool used = false;  // asked for this frame
};

// Where each line starts, kept through edits so a keystroke never rescans the text.
struct LineStarts {
  // Both lists run in parallel and begin with 0, so there is at least one line, even in an empty
  // text. A two-byte letter shows the difference: "aé\nb" gives chars {0, 3} and bytes {0, 4}. A
  // line feed at the very end opens one more, empty line.
  std::vector<std::size_t> chars{0}, bytes{0};
  bool valid = false;

  std::size_t count() const { return chars.size(); }
  std::size_t line_of(std::size_t c) const {
    return std::size_t(std::upper_bound(chars.begin(), chars.end(), c) - chars.begin()) - 1;
  }
  void build(std::string_view text) {
    chars.assign(1, 0);
    bytes.assign(1, 0);
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char ch = static_cast<unsigned char>(text[i]);
      // Continuation bytes of UTF-8 have the form 10xxxxxx; leaving them out counts a sequence
      // once, at its first byte.
      if ((ch & 0xC0) != 0x80) ++n;
      if (ch == '\n') {
        chars.push_back(n);
        bytes.push_back(i + 1);
      }
    }
    valid = true;
  }
};

struct EditorMemory {
  TextEditState state;
  std::string known_text;  // the text as the editor left it, to notice outside changes
  bool known = false;
  bool stored = false;  // a state was stored before the editor first saw its text
  std::vector<Snapshot> undo, redo;
  EditKind last_edit = EditKind::None;
  float blink = kBlinkRest;
  bool dragging = false;
  std::size_t known_chars = 0;
  LineStarts lines;  // code mode only
  std::vector<LineLayout> laid;
};

struct ContextMemory {
  std::unordered_map<ImGuiID, EditorMemory> editors;
  std::unordered_set<ImGuiID> focus_requests;
  bool hooked = false;
};

std::unordered_map<ImGuiContext*, ContextMemory>& memories() {
  static std::unordered_map<ImGuiContext*, ContextMemory> m;
  return m;
}

void on_editor_shutdown(ImGuiContext* ctx, ImGuiContextHook*) { memories().erase(ctx); }

ContextMemory& context_memory() {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  ContextMemory& m = memories()[ctx];
  // One shutdown hook per context, which erases the editors' memory so that a later context at the
  // same address does not inherit it.
  if (!m.hooked && ctx) {
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Callback = on_editor_shutdown;
    ImGui::AddContextHook(ctx, &hook);
    m.hooked = true;
  }
  return m;
}

enum class CharClass { Space, Word, Other };

// Sorts characters into runs for word moves and double clicks. From 0x80 on, everything but the
// ideographic space 0x3000 counts as a word character, so accented and CJK text forms words, and
// so does non-ASCII punctuation.
CharClass class_of(char32_t c) {
  if (c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == 0x3000) return CharClass::Space;
  if (c == U'_' || (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
      c >= 0x80)
    return CharClass::Word;
  return CharClass::Other;
}

// The text as code points, so character indices are direct.
std::u32string decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const core::DecodedChar d = core::decode_utf8_char(s, i);
    out.push_back(d.code_point);
    // Moves on by at least one byte, so a decoded length of zero cannot hang the loop.
    i += std::max<std::size_t>(1, d.length);
  }
  return out;
}

// Skips spaces leftwards, then one run of a single class. In "foo  bar" it goes from 8 to 5, and
// from 5 to 0.
std::size_t word_left(const std::u32string& t, std::size_t c) {
  while (c > 0 && class_of(t[c - 1]) == CharClass::Space) --c;
  if (c == 0) return 0;
  const CharClass k = class_of(t[c - 1]);
  while (c > 0 && class_of(t[c - 1]) == k) --c;
  return c;
}

// The mirror of word_left, so it stops at the end of a word and not at the start of the next: in
// "foo  bar" it goes from 0 to 3, then from 3 to 8.
std::size_t word_right(const std::u32string& t, std::size_t c) {
  const std::size_t n = t.size();
  while (c < n && class_of(t[c]) == CharClass::Space) ++c;
  if (c >= n) return n;
  const CharClass k = class_of(t[c]);
  while (c < n && class_of(t[c]) == k) ++c;
  return c;
}

std::size_t line_start(const std::u32string& t, std::size_t c) {
  while (c > 0 && t[c - 1] != U'\n') --c;
  return c;
}

// Stops in front of the line feed, or at the end of the text on the last line.
std::size_t line_end(const std::u32string& t, std::size_t c) {
  while (c < t.size() && t[c] != U'\n') ++c;
  return c;
}

}  // namespace

// Brings line ends to a single line feed and drops other control characters below 0x20 except tab.
// Both "a\r\nb" and "a\rb" become "a\nb".
std::string clean_pasted_text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(s[i]);
    if (ch == '\r') {
      // Before a line feed the carriage return is just dropped, as the line feed itself is copied
      // on the next turn.
      if (i + 1 >= s.size() || s[i + 1] != '\n') out.push_back('\n');
      continue;
    }
    if (ch < 0x20 && ch != '\n' && ch != '\t') continue;
    out.push_back(char(ch));
  }
  // Filtering works on single bytes and lets those from 0x80 on through unchecked, so the UTF-8 is
  // put right at the end.
  return core::from_utf8_lossy(out);
}

namespace {

// Applies one frame's edits and keeps the string, its decoded copy, the character count, the line
// starts, the laid lines and the history in step. Changes to the string during input should go
// through replace or the undo and redo calls, or these fall apart. It holds references to the
// string and the memory, so it must not outlive either.
class Edit {
 public:
  Edit(std::string& text, EditorMemory& mem, std::size_t size, bool keep_history, LineStarts* lines)
      : text_(text), mem_(mem), size_(size), keep_history_(keep_history), lines_(lines) {}

  std::size_t size() const { return size_; }
  // Decoded on first need, so a frame without input decodes (and allocates) nothing.
  const std::u32string& chars() const {
    if (!decoded_) {
      chars_ = decode(text_);
      decoded_ = true;
    }
    return chars_;
  }
  bool has_selection() const { return mem_.state.cursor != mem_.state.anchor; }
  std::size_t sel_min() const { return std::min(mem_.state.cursor, mem_.state.anchor); }
  std::size_t sel_max() const { return std::max(mem_.state.cursor, mem_.state.anchor); }
  bool changed() const { return changed_; }

  std::string selected_text() const {
    return slice(sel_min(), sel_max());
  }
  std::string slice(std::size_t a, std::size_t b) const {
    const std::size_t ba = byte_of(a), bb = byte_of(b);
    return text_.substr(ba, bb - ba);
  }
  std::size_t byte_of(std::size_t c) const {
    // Without line starts the count runs from the start of the text; with them, only from the
    // start of the line, which keeps edits far down a long text cheap.
    if (!lines_ || !lines_->valid) return core::char_byte_offset(text_, c);
    const std::size_t l = lines_->line_of(c);
    const std::size_t b = lines_->bytes[l];
    return b + core::char_byte_offset(std::string_view(text_).substr(b), c - lines_->chars[l]);
  }

  void move_to(std::size_t c, bool extend) {
    // The clamp lets callers pass cursor + 1 at the end of the text.
    c = std::min(c, size());
    mem_.state.cursor = c;
    // Extending leaves the anchor where the selection began; otherwise both ends meet and nothing
    // is selected.
    if (!extend) mem_.state.anchor = c;
    mem_.last_edit = EditKind::None;
  }
  void select(std::size_t anchor, std::size_t cursor) {
    mem_.state.anchor = std::min(anchor, size());
    mem_.state.cursor = std::min(cursor, size());
    mem_.last_edit = EditKind::None;
  }

  // Replaces [a, b) with s and puts the cursor after it.
  void replace(std::size_t a, std::size_t b, std::string_view s, EditKind kind) {
    // An edit that changes nothing must leave before it clears the redo steps or adds an empty
    // undo step.
    if (a == b && s.empty()) return;
    // Both offsets are measured on the old text, before anything below changes it.
    const std::size_t ba = byte_of(a), bb = byte_of(b);
    // A run of typing is one step: each key adds to the step it follows.
    const bool run = kind == EditKind::Typing && mem_.last_edit == EditKind::Typing && !mem_.undo.empty() &&
                     ba == bb && mem_.undo.back().byte + mem_.undo.back().inserted.size() == ba;
    // A key joins the last step only if it replaces nothing and lands right behind that step's
    // text: a step at byte 5 that inserted "ab" takes a key at byte 7 and no other. Typing over a
    // selection therefore opens its own step.
    if (!run) push_undo(ba, bb);
    if (keep_history_ && !mem_.undo.empty()) mem_.undo.back().inserted.append(s);
    text_.replace(ba, bb - ba, s);
    const std::u32string ins = decode(s);
    // A copy that was never decoded stays that way; one that exists is patched, which spares
    // decoding the whole text again.
    if (decoded_) chars_.replace(a, b - a, ins);
    if (lines_ && lines_->valid) move_lines(a, b, ba, bb, s, ins.size());
    size_ = size_ - (b - a) + ins.size();
    mem_.state.cursor = mem_.state.anchor = a + ins.size();
    // In a run of typing this moves on with each key, so a redo puts the cursor behind the whole
    // run.
    if (keep_history_ && !mem_.undo.empty()) mem_.undo.back().cursor_after = mem_.undo.back().anchor_after = mem_.state.cursor;
    mem_.last_edit = kind;
    // Redo steps lead on from a text that this edit has just replaced.
    mem_.redo.clear();
    changed_ = true;
  }
  void insert(std::string_view s, EditKind kind) { replace(sel_min(), sel_max(), s, kind); }

  void undo() { swap_history(mem_.undo, mem_.redo, true); }
  void redo() { swap_history(mem_.redo, mem_.undo, false); }

 private:
  void push_undo(std::size_t ba, std::size_t bb) {
    if (!keep_history_) return;
    // Must run before the text and the cursor change: it saves the bytes about to go and the
    // cursor to restore on undo. The inserted part is filled in by replace.
    mem_.undo.push_back(Snapshot{ba, text_.substr(ba, bb - ba), {}, mem_.state.cursor, mem_.state.anchor, 0, 0});
    // Beyond 200 steps the oldest goes; the others build on later texts and still apply.
    if (mem_.undo.size() > kUndoLimit) mem_.undo.erase(mem_.undo.begin());
  }
  // Takes the top step of one stack, applies it and moves it to the other, so one record serves
  // both ways. If "x" replaced "ab" at byte 3, undo puts "ab" over one byte there and redo puts
  // "x" over two.
  void swap_history(std::vector<Snapshot>& from, std::vector<Snapshot>& to, bool back) {
    if (from.empty()) return;
    Snapshot s = std::move(from.back());
    from.pop_back();
    // These refer into s, so the text must be replaced and the cursor read before s is moved to
    // the other stack.
    const std::string& now = back ? s.inserted : s.removed;
    const std::string& then = back ? s.removed : s.inserted;
    text_.replace(std::min(s.byte, text_.size()), now.size(), then);
    const std::size_t cursor = back ? s.cursor : s.cursor_after, anchor = back ? s.anchor : s.anchor_after;
    to.push_back(std::move(s));
    decoded_ = false;
    if (lines_) {
      // A step can span any number of lines, so the starts are counted anew and the laid lines
      // dropped, not shifted as replace does.
      lines_->build(text_);
      mem_.laid.clear();
    }
    size_ = core::char_count(text_);
    mem_.state.cursor = std::min(cursor, size_);
    mem_.state.anchor = std::min(anchor, size_);
    mem_.last_edit = EditKind::None;
    changed_ = true;
  }

  // Line starts in (a, b] go; those of the inserted text come in; later ones shift.
  void move_lines(std::size_t a, std::size_t b, std::size_t ba, std::size_t bb, std::string_view s, std::size_t ins_chars) {
    // Patches the line starts without reading the rest of the text. Inserting a line feed at 1 in
    // "ab\ncd" takes the character starts from {0, 3} to {0, 2, 4}: the 3 shifts to 4 and a new 2
    // comes in before it.
    LineStarts& L = *lines_;
    // Entries from i1 up to i2 are the starts whose line feed was replaced. A start equal to a
    // stays, because the line feed before it is outside the range.
    const auto i1 = std::size_t(std::upper_bound(L.chars.begin(), L.chars.end(), a) - L.chars.begin());
    const auto i2 = std::size_t(std::upper_bound(L.chars.begin(), L.chars.end(), b) - L.chars.begin());
    for (std::size_t i = i2; i < L.count(); ++i) {
      L.chars[i] = L.chars[i] + ins_chars - (b - a);
      L.bytes[i] = L.bytes[i] + s.size() - (bb - ba);
    }
    thread_local std::vector<std::size_t> nc, nb;
    nc.clear();
    nb.clear();
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const unsigned char ch = static_cast<unsigned char>(s[i]);
      if ((ch & 0xC0) != 0x80) ++n;
      if (ch == '\n') {
        // The line feed is already counted in n, so a + n is the character after it; the byte
        // needs its + 1 for the same reason.
        nc.push_back(a + n);
        nb.push_back(ba + i + 1);
      }
    }
    L.chars.erase(L.chars.begin() + std::ptrdiff_t(i1), L.chars.begin() + std::ptrdiff_t(i2));
    L.bytes.erase(L.bytes.begin() + std::ptrdiff_t(i1), L.bytes.begin() + std::ptrdiff_t(i2));
    L.chars.insert(L.chars.begin() + std::ptrdiff_t(i1), nc.begin(), nc.end());
    L.bytes.insert(L.bytes.begin() + std::ptrdiff_t(i1), nb.begin(), nb.end());
    // Laid lines above keep their place, the edited ones go, the ones below move with the text.
    const std::size_t first = i1 - 1, removed = i2 - i1;
    std::erase_if(mem_.laid, [&](const LineLayout& l) { return l.line >= first && l.line <= first + removed; });
    for (LineLayout& l : mem_.laid)
      if (l.line > first) l.line = l.line + nc.size() - removed;
  }

  std::string& text_;
  EditorMemory& mem_;
  mutable std::u32string chars_;
  mutable bool decoded_ = false;
  std::size_t size_ = 0;
  bool keep_history_ = true;
  LineStarts* lines_ = nullptr;
  bool changed_ = false;
};

// Repeats while the key is held, and gives false when another widget owns the key.
bool pressed(ImGuiKey key, ImGuiID id) { return ImGui::IsKeyPressed(key, id, ImGuiInputFlags_Repeat); }

}  // namespace

// The id depends on ImGui's current id stack, so it matches the editor's own only when asked for
// at the same place in that stack.
std::uint32_t text_editor_id(std::string_view id) { return ImGui::GetID(id.data(), id.data() + id.size()); }

// An unknown id gives a default state and leaves no entry behind.
TextEditState load_text_edit_state(std::uint32_t id) {
  ContextMemory& m = context_memory();
  auto it = m.editors.find(id);
  return it == m.editors.end() ? TextEditState{} : it->second.state;
}

// May come before the editor has ever run: the entry is made here, and the next frame keeps this
// cursor, cut to the length of the text, where it would otherwise go to the end.
void store_text_edit_state(std::uint32_t id, const TextEditState& state) {
  EditorMemory& mem = context_memory().editors[id];
  mem.state = state;
  mem.stored = true;
  mem.known = false;  // the stored place holds for the text the editor sees next
  mem.last_edit = EditKind::None;
}

// The request waits until the editor with this id runs and can take the focus.
void request_text_editor_focus(std::uint32_t id) { context_memory().focus_requests.insert(id); }

// Drops a waiting request as well, or the editor would take the focus back on its next frame.
void clear_text_editor_focus(std::uint32_t id) {
  if (ImGui::GetActiveID() == id) ImGui::ClearActiveID();
  context_memory().focus_requests.erase(id);
}

// ImGui uses 0 for no active item, so without the first test an id of 0 would seem to have the
// focus whenever nothing is active.
bool text_editor_has_focus(std::uint32_t id) { return id != 0 && ImGui::GetActiveID() == id; }

// Runs one frame and edits the string in place. The order matters: outside changes are taken in
// before input, so that cursor and undo steps fit this text, and scrolling is settled before the
// output is filled, so that the reported caret and the drawing agree.
TextEditorOutput text_editor(std::string& text, const TextEditorOptions& opt) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGuiIO& io = ImGui::GetIO();
  TextEditorOutput out;
  const ImGuiID id = opt.fixed_id ? opt.fixed_id : text_editor_id(opt.id);
  out.id = id;

  const float row_h = opt.format.line_height > 0 ? opt.format.line_height : opt.format.font.size;
  const float width = opt.width > 0 ? opt.width : std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const float height = opt.height > 0 ? opt.height : row_h;
  const ImVec2 pos = window->DC.CursorPos;
  const ImRect bb(pos, ImVec2(pos.x + width, pos.y + height));
  ImGui::ItemSize(bb);
  const bool visible = ImGui::ItemAdd(bb, id);
  out.rect = Rect{{bb.Min.x, bb.Min.y}, {bb.Max.x, bb.Max.y}};

  ContextMemory& cm = context_memory();
  // Elements of an unordered_map do not move when others are added, so this reference lasts
  // through the frame.
  EditorMemory& mem = cm.editors[id];
  // Line layouts hold the plain text of one line only, so masking dots or trailing spans need the
  // single galley over the whole text.
  const bool lines_mode = opt.code && !opt.masked && opt.trailing.empty();
  const bool same_text = mem.known_text == text;
  if (!same_text || !mem.known) {
    if (!same_text && !mem.undo.empty()) {
      // Changed from outside: the last step now leads from the text before it to this one, so
      // the steps below it still apply. Redo steps led from the old text: they go.
      Snapshot& st = mem.undo.back();
      std::string before = mem.known_text;
      // If the known text is "abc" and the last step inserted "c" at byte 2, this gives "ab", and
      // the step then leads from "ab" to the new text as a whole. With no step to rewrite, the
      // outside change cannot be undone.
      before.replace(std::min(st.byte, before.size()), st.inserted.size(), st.removed);
      st.byte = 0;
      st.removed = std::move(before);
      st.inserted = text;
      st.cursor_after = st.anchor_after = core::char_count(text);
    }
    if (!same_text) mem.redo.clear();
    // A count of zero may mean not counted yet, so it is taken again; for an empty text that costs
    // nothing.
    if (!same_text || !mem.known_chars) {
      mem.known_chars = core::char_count(text);
      mem.lines.valid = false;
      mem.laid.clear();
    }
    // Set from outside (or first seen): the cursor goes to the end.
    const std::size_t n = mem.known_chars;
    // The cursor stays only when a state was stored since the last frame: storing clears known and
    // sets stored. It is then cut to the length below.
    if (mem.known || !mem.stored) mem.state.cursor = mem.state.anchor = n;
    mem.state.cursor = std::min(mem.state.cursor, n);
    mem.state.anchor = std::min(mem.state.anchor, n);
    mem.known = true;
    mem.last_edit = EditKind::None;
  }

  // Read before focus can change, as the gained and lost flags compare it with the end of the
  // frame.
  const bool was_active = g.ActiveId == id;
  // The reach widens only the area that takes the mouse, not the space the box fills in the
  // layout.
  const ImRect hit(bb.Min.x - opt.reach.x, bb.Min.y - opt.reach.y, bb.Max.x + opt.reach.x, bb.Max.y + opt.reach.y);
  const bool hovered = ImGui::ItemHoverable(hit, id, ImGuiItemFlags_None);
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
  const bool clicked = hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left, id);
  // A requested focus waits while another control is held down: taken at the press that asked
  // for it (a click that focuses a pane), it would end that control's click unfinished.
  bool take_focus = false;
  if (cm.focus_requests.contains(id) &&
      !(g.ActiveId != 0 && g.ActiveId != id && ImGui::IsMouseDown(ImGuiMouseButton_Left))) {
    cm.focus_requests.erase(id);
    take_focus = true;
  }
  if (clicked) take_focus = true;
  if (take_focus && g.ActiveId != id) {
    ImGui::SetActiveID(id, window);
    ImGui::SetFocusID(id, window);
    ImGui::FocusWindow(window);
    mem.blink = kBlinkRest;
  }
  // The press counts whoever owns the button, so a click that another widget has claimed still
  // ends the focus here.
  if (g.ActiveId == id && !hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left, ImGuiKeyOwner_Any)) {
    ImGui::ClearActiveID();
    mem.dragging = false;
  }
  bool active = g.ActiveId == id;

  // A masked field keeps no history: steps left from an unmasked frame go here, and Edit is told
  // to record none.
  if (opt.masked) {
    mem.undo.clear();
    mem.redo.clear();
  }
  // Must come before Edit is used, which updates and reads the line starts only while they are
  // valid.
  if (lines_mode && !mem.lines.valid) mem.lines.build(text);
  Edit edit(text, mem, mem.known_chars, !opt.masked, lines_mode ? &mem.lines : nullptr);
  const LineStarts& lines = mem.lines;
  // line_galley marks what it returns, and lines still unmarked at the end of the frame are
  // dropped.
  for (LineLayout& l : mem.laid) l.used = false;
  // One line's layout, from the cache while its text and runs are unchanged.
  auto line_galley = [&](std::size_t line) -> const Galley& {
    const std::size_t lb = lines.bytes[line];
    const std::size_t le = line + 1 < lines.count() ? lines.bytes[line + 1] : text.size();
    const std::string_view t = std::string_view(text).substr(lb, le - lb);
    thread_local std::vector<TextSection> runs;
    runs.clear();
    if (opt.line_sections) {
      opt.line_sections->line_sections(line, t, runs);
    } else if (opt.text_sections) {
      const auto& all = *opt.text_sections;
      // Needs the sections in text order. It finds the first that ends after the line's start, and
      // the loop then cuts each to the line: bytes 5 to 20 on a line from 10 to 18 become 0 to 8.
      auto it = std::partition_point(all.begin(), all.end(), [&](const TextSection& r) { return r.byte_end <= lb; });
      for (; it != all.end() && it->byte_begin < le; ++it)
        runs.push_back(TextSection{std::max(it->byte_begin, lb) - lb, std::min(it->byte_end, le) - lb, it->format});
    } else {
      runs.push_back(TextSection{0, t.size(), opt.format});
    }
    for (LineLayout& l : mem.laid) {
      if (l.line != line) continue;
      // The runs are compared too, as a change of colour alone leaves the text equal.
      if (l.text == t && l.sections == runs) {
        l.used = true;
        return *l.galley;
      }
      // No line has this number, so the entry is not found again and goes with the unused ones at
      // the end of the frame.
      l.line = std::numeric_limits<std::size_t>::max();  // stale
    }
    thread_local LayoutJob job;
    job.text.assign(t);
    job.sections.assign(runs.begin(), runs.end());
    job.wrap_width = std::numeric_limits<float>::infinity();
    mem.laid.push_back(LineLayout{line, std::string(t), runs, build_galley(job), true});
    // The galley is held by a shared_ptr, so this reference survives growth of the list and ends
    // only when the entry is dropped.
    return *mem.laid.back().galley;
  };
  // A point relative to the text to a character index, and back.
  auto lines_char_at = [&](Vec2 p) {
    const float f = std::floor(p.y / row_h);
    const std::size_t line = p.y < 0 ? 0 : std::min(lines.count() - 1, static_cast<std::size_t>(f));
    // Half a row down falls in the line's only row. The clamp is a last bound against the length
    // of the text.
    return std::min(lines.chars[line] + line_galley(line).char_at({p.x, row_h * 0.5f}), edit.size());
  };
  auto lines_caret_at = [&](std::size_t c) {
    const std::size_t line = lines.line_of(c);
    // The line's galley knows only its own row, so row and height are rewritten here to count from
    // the top of the text.
    CaretPlace cp = line_galley(line).caret_at(c - lines.chars[line]);
    cp.row = line;
    const float h = cp.rect.height();
    cp.rect.min.y = row_h * static_cast<float>(line);
    cp.rect.max.y = cp.rect.min.y + h;
    return cp;
  };
  // The next line's start less one is the place before the line feed; the last line has none and
  // ends with the text.
  auto lines_end_of = [&](std::size_t line) { return line + 1 < lines.count() ? lines.chars[line + 1] - 1 : edit.size(); };
  // Layout of the current text, wrapped at the box width.
  // The job lives in a buffer of this thread that keeps its room: an idle frame allocates nothing.
  auto make_job = [&](bool with_trailing) -> const LayoutJob& {
    thread_local LayoutJob job;
    // Moving the buffers through a new job sets the other fields back to their defaults and keeps
    // the two allocations.
    job = LayoutJob{std::move(job.text), std::move(job.sections)};
    job.text.clear();
    job.sections.clear();
    job.wrap_width = opt.code ? std::numeric_limits<float>::infinity() : width;
    if (opt.masked) {
      thread_local std::string dots;
      dots.clear();
      const std::size_t n = core::char_count(text);
      // One dot per character keeps indices equal to those of the real text, so caret and
      // selection work unchanged.
      for (std::size_t i = 0; i < n; ++i) dots += "\u2022";
      job.append(dots, opt.format);
    } else if (opt.text_sections) {
      job.text.append(text);
      job.sections.assign(opt.text_sections->begin(), opt.text_sections->end());
    } else {
      job.append(text, opt.format);
    }
    if (with_trailing)
      for (const TrailingSpan& s : opt.trailing) job.append(s.text, s.format);
    return job;
  };
  std::shared_ptr<const Galley> galley = lines_mode ? nullptr : layout_text(make_job(true));
  // The galley also holds the trailing spans; the clamp puts a click on them at the end of the
  // editable text.
  auto char_at = [&](Vec2 p) { return lines_mode ? lines_char_at(p) : std::min(galley->char_at(p), edit.size()); };
  auto caret_at = [&](std::size_t c) { return lines_mode ? lines_caret_at(c) : galley->caret_at(c); };
  auto content_height = [&] { return lines_mode ? row_h * static_cast<float>(lines.count()) : galley->size().y; };
  auto text_pos = [&]() { return Vec2{bb.Min.x, bb.Min.y - mem.state.scroll_y}; };

  if (active) {
    // ImGui drops an active id that is not kept alive during the frame.
    ImGui::KeepAliveID(id);
    // Holding the focus must not block hover of other controls; only a drag in the field does.
    g.ActiveIdAllowOverlap = !g.IO.MouseDown[0];
    // Claims the arrow keys from ImGui's keyboard navigation, which would otherwise move to
    // another item.
    g.ActiveIdUsingNavDirMask |= (1 << ImGuiDir_Left) | (1 << ImGuiDir_Right) | (1 << ImGuiDir_Up) | (1 << ImGuiDir_Down);
    // A key another widget consumed this frame stays consumed.
    for (ImGuiKey k : {ImGuiKey_Tab, ImGuiKey_Home, ImGuiKey_End})
      if (!ImGui::GetKeyOwnerData(&g, k)->LockThisFrame) ImGui::SetKeyOwner(k, id);
    if (!opt.read_only) g.WantTextInputNextFrame = 1;

    // Mouse: click, shift-click, double-click, drag.
    const Vec2 mp{io.MousePos.x, io.MousePos.y};
    auto char_under_mouse = [&]() {
      const Vec2 tp = text_pos();
      return char_at(mp - tp);
    };
    if (clicked) {
      const std::size_t c = char_under_mouse();
      if (io.MouseClickedCount[0] >= 2) {
        const auto& t = edit.chars();
        std::size_t a = c, b = c;
        // Behind the last character the one before it decides, so a double click past the end
        // still takes the last word. In "foo bar" a click at 5 selects 4 to 7.
        const CharClass k = c < t.size() ? class_of(t[c]) : (c > 0 ? class_of(t[c - 1]) : CharClass::Space);
        while (a > 0 && class_of(t[a - 1]) == k) --a;
        while (b < t.size() && class_of(t[b]) == k) ++b;
        edit.select(a, b);
        mem.dragging = false;
      } else {
        edit.move_to(c, io.KeyShift);
        mem.dragging = true;
      }
      mem.blink = kBlinkRest;
    } else if (mem.dragging && (io.MouseDown[0] || io.MouseReleased[0])) {
      // The toolkit hands a move and the release that follows it to the same frame, so a quick
      // drag (or one on a busy machine) ends where the button came up.
      edit.move_to(char_under_mouse(), true);
    }
    // Comes after the drag step, so the frame of the release still moves the cursor.
    if (!io.MouseDown[0]) mem.dragging = false;

    const bool ctrl = io.KeyCtrl, shift = io.KeyShift, alt = io.KeyAlt;
    // Taken after the mouse was handled. At most one branch of the chain below runs, so it stays
    // right for that branch.
    const std::size_t cur = mem.state.cursor;
    bool moved = false;
    if (pressed(ImGuiKey_LeftArrow, id)) {
      // With a selection and no Shift, the arrow only collapses it to the near edge, without a
      // further step.
      if (edit.has_selection() && !shift) edit.move_to(edit.sel_min(), false);
      else edit.move_to(ctrl ? word_left(edit.chars(), cur) : (cur > 0 ? cur - 1 : 0), shift);
      moved = true;
    } else if (pressed(ImGuiKey_RightArrow, id)) {
      if (edit.has_selection() && !shift) edit.move_to(edit.sel_max(), false);
      else edit.move_to(ctrl ? word_right(edit.chars(), cur) : cur + 1, shift);
      moved = true;
    } else if (pressed(ImGuiKey_Home, id)) {
      edit.move_to(ctrl ? 0 : lines_mode ? lines.chars[lines.line_of(cur)] : line_start(edit.chars(), cur), shift);
      moved = true;
    } else if (pressed(ImGuiKey_End, id)) {
      edit.move_to(ctrl ? edit.size() : lines_mode ? lines_end_of(lines.line_of(cur)) : line_end(edit.chars(), cur), shift);
      moved = true;
    } else if (opt.vertical_keys && (pressed(ImGuiKey_UpArrow, id) || pressed(ImGuiKey_DownArrow, id))) {
      const bool up = ImGui::IsKeyPressed(ImGuiKey_UpArrow, id, ImGuiInputFlags_Repeat);
      const CaretPlace p = caret_at(cur);
      // Looks one pixel past the caret's row: for a row from 20 to 40, y = 19 going up and 41
      // going down. Outside the text the cursor goes to its start or end.
      const float y = up ? p.rect.min.y - 1.0f : p.rect.max.y + 1.0f;
      std::size_t c = cur;
      if (y >= 0 && y < content_height()) c = char_at({p.rect.min.x, y});
      else c = up ? 0 : edit.size();
      edit.move_to(c, shift);
      moved = true;
    } else if (opt.code && (pressed(ImGuiKey_PageUp, id) || pressed(ImGuiKey_PageDown, id))) {
      const bool up = ImGui::IsKeyPressed(ImGuiKey_PageUp, id, ImGuiInputFlags_Repeat);
      const CaretPlace p = caret_at(cur);
      const float page = std::max(opt.page_height, row_h);
      // The pixel keeps the target inside its row: with a page of 100 and a caret from 200 to 220,
      // down asks at 319 and up at 101, five rows of 20 away either way.
      const float y = up ? p.rect.min.y - page + 1.0f : p.rect.max.y + page - 1.0f;
      std::size_t c = cur;
      if (y >= 0 && y < content_height()) c = char_at({p.rect.min.x, y});
      else c = up ? 0 : edit.size();
      edit.move_to(c, shift);
      moved = true;
    } else if (ctrl && !alt && pressed(ImGuiKey_A, id)) {
      edit.select(0, edit.size());
      moved = true;
    } else if ((ctrl && !alt && pressed(ImGuiKey_C, id)) || (ctrl && pressed(ImGuiKey_Insert, id))) {
      // A masked field hands nothing to the clipboard, here or on a cut.
      if (edit.has_selection() && !opt.masked) ImGui::SetClipboardText(edit.selected_text().c_str());
    } else if (opt.read_only) {
      // Nothing below changes a read-only text.
    } else if ((ctrl && !alt && pressed(ImGuiKey_X, id)) || (shift && pressed(ImGuiKey_Delete, id))) {
      if (edit.has_selection() && !opt.masked) {
        ImGui::SetClipboardText(edit.selected_text().c_str());
        edit.insert("", EditKind::Other);
      }
    } else if ((ctrl && !alt && pressed(ImGuiKey_V, id)) || (shift && pressed(ImGuiKey_Insert, id))) {
      // With nothing on the clipboard the selection stays; an empty insert would delete it.
      if (const char* clip = ImGui::GetClipboardText(); clip && *clip) {
        const std::string pasted = clean_pasted_text(clip);
        // Only a report to the caller: the text goes in with its line breaks.
        out.pasted_line_break = pasted.find('\n') != std::string::npos;
        edit.insert(pasted, EditKind::Other);
      }
    } else if (ctrl && !alt && ((shift && pressed(ImGuiKey_Z, id)) || pressed(ImGuiKey_Y, id))) {
      // Tested before plain Ctrl+Z, whose condition ignores Shift and would undo instead.
      edit.redo();
    } else if (ctrl && !alt && pressed(ImGuiKey_Z, id)) {
      edit.undo();
    } else if (pressed(ImGuiKey_Backspace, id)) {
      if (edit.has_selection()) edit.insert("", EditKind::Other);
      else if (cur > 0) edit.replace(ctrl ? word_left(edit.chars(), cur) : cur - 1, cur, "", EditKind::Other);
    } else if (pressed(ImGuiKey_Delete, id)) {
      if (edit.has_selection()) edit.insert("", EditKind::Other);
      else if (cur < edit.size()) edit.replace(cur, ctrl ? word_right(edit.chars(), cur) : cur + 1, "", EditKind::Other);
    }
    // Outside the chain above, and of kind Typing, so a tab joins the run of keys around it as one
    // undo step.
    if (opt.code && !opt.read_only && !ctrl && !alt && pressed(ImGuiKey_Tab, id)) edit.insert("\t", EditKind::Typing);
    const bool enter = pressed(ImGuiKey_Enter, id) || pressed(ImGuiKey_KeypadEnter, id);
    if (enter) {
      // Reported with Ctrl held or in read-only text too, where the editor itself does nothing
      // with the key.
      out.enter_pressed = true;
      if (!ctrl && !opt.read_only) {
        if (opt.enter_inserts_newline) {
          edit.insert("\n", EditKind::Other);
        } else {
          // Without newlines Enter ends the editing, so the caller sees enter_pressed and
          // lost_focus in the same frame.
          ImGui::ClearActiveID();
          mem.dragging = false;
        }
      }
    }
    // Typed characters; with Ctrl held (not AltGr) they are shortcuts, not text.
    if (g.ActiveId == id && !opt.read_only && !(ctrl && !alt) && !io.InputQueueCharacters.empty()) {
      std::string typed;
      for (ImWchar c : io.InputQueueCharacters) {
        if (c == 0 || c == 0x7F || (c < 0x20 && c != '\t')) continue;
        if (c == '\t') continue;  // Tab never types: it accepts suggestions
        core::append_utf8(typed, char32_t(c));
      }
      // Characters that came in one frame go in with one call, which also replaces the selection
      // just once.
      if (!typed.empty()) edit.insert(typed, EditKind::Typing);
    }
    if (moved || edit.changed()) mem.blink = kBlinkRest;
    active = g.ActiveId == id;
  }
  if (edit.changed() && !lines_mode) {
    // The first galley shows the text before input; caret, scroll and drawing need the new one. In
    // line mode line_galley notices changed lines itself.
    galley = layout_text(make_job(true));
    mem.lines.valid = false;  // edited without them
  }

  // Keep the caret row inside the box.
  const float content_h = content_height();
  const CaretPlace caret = caret_at(mem.state.cursor);
  if (active || edit.changed()) {
    // Moves just far enough: a caret from 100 to 120 in a box 60 high, with scroll 0, gives scroll
    // 60.
    if (caret.rect.min.y < mem.state.scroll_y) mem.state.scroll_y = caret.rect.min.y;
    if (caret.rect.max.y > mem.state.scroll_y + height) mem.state.scroll_y = caret.rect.max.y - height;
  }
  if (hovered && io.MouseWheel != 0.0f && content_h > height) {
    mem.state.scroll_y -= io.MouseWheel * row_h;
  }
  // Also pulls the view back when the text has become shorter, and gives 0 when it fits the box.
  mem.state.scroll_y = std::clamp(mem.state.scroll_y, 0.0f, std::max(0.0f, content_h - height));

  if (!same_text || edit.changed()) mem.known_text = text;  // an idle frame copies nothing
  mem.known_chars = edit.size();
  out.changed = edit.changed();
  out.has_focus = active;
  out.gained_focus = active && !was_active;
  out.lost_focus = was_active && !active;
  // Null in line mode, where no galley spans the whole text.
  out.galley = galley;
  out.char_count = edit.size();
  out.state = mem.state;
  const Vec2 origin = text_pos();
  out.text_origin = origin;
  {
    // The cell under the caret: the next glyph, or a space's width at the end of a line.
    const LaidRow& r = lines_mode ? line_galley(caret.row).rows()[0] : galley->rows()[caret.row];
    const std::size_t row_begin = lines_mode ? lines.chars[caret.row] : r.char_begin;
    // The inner minimum keeps the subtraction from wrapping if the row begins behind the cursor.
    const std::size_t k = mem.state.cursor - std::min(mem.state.cursor, row_begin);
    float w = k < r.glyphs.size() ? r.glyphs[k].width : 0.0f;
    if (w <= 0.0f) {
      ImFont* f = font_for(opt.format.font);
      const ImFontGlyph* sp = f ? f->FindGlyph(U' ') : nullptr;
      // The advance is scaled from the font's own size: 8 at size 16 gives 6 at size 12. Without a
      // space glyph, half the font size stands in.
      w = sp && f->FontSize > 0 ? sp->AdvanceX * opt.format.font.size / f->FontSize : opt.format.font.size * 0.5f;
    }
    out.caret_cell = Rect{{origin.x + caret.rect.min.x, origin.y + caret.rect.min.y},
                          {origin.x + caret.rect.min.x + w, origin.y + caret.rect.max.y}};
  }

  if (active) {
    mem.blink += io.DeltaTime;
    // Tells the platform's input method where the caret is, so its window can open there.
    g.PlatformImeData.WantVisible = !opt.read_only;
    g.PlatformImeData.InputPos = ImVec2(out.caret_cell.min.x - 1.0f, out.caret_cell.min.y);
    g.PlatformImeData.InputLineHeight = out.caret_cell.height();
  }

  // Input, scroll and output are done by now, so a clipped editor keeps working; only the drawing
  // is skipped. The unused lines must go on this path as well.
  if (!visible) {
    std::erase_if(mem.laid, [](const LineLayout& l) { return !l.used; });
    return out;
  }
  ImDrawList* list = window->DrawList;
  ImGui::PushClipRect(bb.Min, bb.Max, true);
  // Code mode: only the lines inside the clip are laid out and drawn.
  std::size_t first_line = 0, end_line = 0;
  if (lines_mode) {
    const ImVec4 clip = list->_ClipRectStack.back();
    const float top = std::max(0.0f, clip.y - origin.y), bottom = std::max(0.0f, clip.w - origin.y);
    first_line = std::min(lines.count(), static_cast<std::size_t>(top / row_h));
    end_line = std::min(lines.count(), static_cast<std::size_t>(bottom / row_h) + 1);
  }
  // Selections go into the draw list before the text, so the glyphs lie on top.
  if (lines_mode && active && mem.state.cursor != mem.state.anchor) {
    const std::size_t lo = std::min(mem.state.cursor, mem.state.anchor), hi = std::max(mem.state.cursor, mem.state.anchor);
    thread_local std::vector<Rect> rects;
    for (std::size_t l = first_line; l < end_line; ++l) {
      const std::size_t ls = lines.chars[l], le = l + 1 < lines.count() ? lines.chars[l + 1] : edit.size();
      // Here le is the start of the next line. A line that ends where the selection begins is
      // skipped, except the last, whose le is the end of the text.
      if (le < lo || ls > hi || (le == lo && l + 1 < lines.count())) continue;
      line_galley(l).range_rects(std::max(lo, ls) - ls, std::min(hi, le) - ls, rects);
      const float y = origin.y + row_h * static_cast<float>(l);
      for (const Rect& r : rects)
        list->AddRectFilled(ImVec2(origin.x + r.min.x, y + r.min.y), ImVec2(origin.x + r.max.x, y + std::min(r.max.y, row_h)),
                            opt.selection_color.packed());
    }
  } else if (active && mem.state.cursor != mem.state.anchor) {
    for (const Rect& r : galley->range_rects(mem.state.cursor, mem.state.anchor)) {
      list->AddRectFilled(ImVec2(origin.x + r.min.x, origin.y + r.min.y), ImVec2(origin.x + r.max.x, origin.y + r.max.y),
                          opt.selection_color.packed());
    }
  }
  if (text.empty() && !opt.hint.empty()) {
    thread_local LayoutJob hint;
    hint = LayoutJob{std::move(hint.text), std::move(hint.sections)};
    hint.text.clear();
    hint.sections.clear();
    hint.wrap_width = width;
    TextFormat hf = opt.format;
    hf.color = opt.hint_color;
    hint.append(opt.hint, hf);
    // Only the drawing differs: the hint is never part of the text, the caret or the output.
    layout_text(hint)->paint(list, origin);
    // The trailing spans still follow an empty text.
    if (!opt.trailing.empty() && galley) galley->paint(list, origin);
  } else if (lines_mode) {
    for (std::size_t l = first_line; l < end_line; ++l)
      line_galley(l).paint(list, Vec2{origin.x, origin.y + row_h * static_cast<float>(l)});
  } else {
    galley->paint(list, origin);
  }
  // Keeps just the lines asked for this frame, so the cache follows the view and does not grow
  // with the text.
  std::erase_if(mem.laid, [](const LineLayout& l) { return !l.used; });
  if (active) {
    const float t = mem.blink;
    const bool blinking = io.ConfigInputTextCursorBlink && t < kBlinkFor;
    // At t = 1.5 the phase is 0.3 and the caret is lit; at 2.1 it is 0.9, past 0.8, and dark.
    out.caret_on = !blinking || t <= 0.0f || std::fmod(t, kBlinkPeriod) <= kBlinkOn;
    out.caret_blinking = blinking;
    if (out.caret_on && opt.caret == CaretStyle::Bar) {
      // The centre of a pixel column: 10.7 becomes 10.5.
      const float x = std::trunc(out.caret_cell.min.x) + 0.5f;
      list->AddLine(ImVec2(x, out.caret_cell.min.y + 0.5f), ImVec2(x, out.caret_cell.max.y - 1.5f),
                    opt.caret_color.packed(), opt.caret_width);
    }
    if (blinking) {
      // Time until the caret next changes: 1.1 s at t = -0.3, 0.5 s at 1.5 and 0.3 s at 2.1.
      float next = t <= 0.0f ? -t + kBlinkOn
                   : std::fmod(t, kBlinkPeriod) < kBlinkOn ? kBlinkOn - std::fmod(t, kBlinkPeriod)
                                                           : kBlinkPeriod - std::fmod(t, kBlinkPeriod);
      next = std::min(next, kBlinkFor - t);  // one more frame lights it for good
      // At least one millisecond, so a remainder that rounds to zero does not ask for a frame at
      // once.
      request_repaint_within(std::chrono::milliseconds(std::max(1L, std::lround(next * 1000.0f))), kCaretBlinkSlack);
    }
  }
  ImGui::PopClipRect();
  return out;
}

}  // namespace drav::ui
