#pragma once
// This frame's input events in arrival order, recorded from the window system's callbacks
// before the toolkit sees them. The frame's early steps test or consume events here; only
// what is left is handed to the toolkit before its frame starts, so a consumed chord never
// reaches a widget.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window/keys.h"
#include "pane/input_event.h"

namespace drav::app {

// The event record is shared with the panes, which sit below the window; these are the same
// types under the window's names.
using pane::InputEvent;
using pane::InputEventKind;
using pane::KeyMods;

class FrameInput {
 public:
  using ClipboardReader = std::function<std::optional<std::string>()>;
  using Predicate = std::function<bool(const InputEvent&)>;

  // Where the synthesised paste takes its text from (the window's clipboard).
  void set_clipboard_reader(ClipboardReader reader) { clipboard_ = std::move(reader); }

  // Empties the list for a new frame. The hovered-file count is kept: it is a state that
  // the drag code sets, not an event.
  void begin_frame();

  // Recording, in the window system's terms (GLFW key codes, actions and modifier bits).
  void on_key(int raw_key, int scancode, int action, int raw_mods);
  void on_char(char32_t codepoint);
  void on_drop(const std::vector<std::string>& paths);
  // Appends an already built event (tests, other input sources).
  void push(InputEvent event) { events_.push_back(std::move(event)); }
  // Convenience for tests and synthetic input: a press (and no release) of a logical key.
  void push_key_press(Key key, KeyMods mods, bool repeat = false);
  void push_key_release(Key key, KeyMods mods);
  void push_text(std::string_view utf8);

  const std::vector<InputEvent>& events() const { return events_; }
  // For code that rewrites the list in place (chord capture).
  std::vector<InputEvent>& mutable_events() { return events_; }

  bool peek(const Predicate& match) const;
  // Removes every matching event, keeping the order of the rest; answers how many went.
  int consume(const Predicate& match);

  // A key press (repeats included) of the key with exactly these modifiers.
  bool key_pressed(Key key, KeyMods mods) const;
  bool consume_key(Key key, KeyMods mods);
  // Escape pressed this frame, whatever the modifiers.
  bool escape_pressed() const;

  std::optional<std::string> peek_paste() const;
  // Takes the first paste event (its key press stays for the toolkit).
  std::optional<std::string> take_paste();
  bool copy_requested() const;
  bool take_copy();

  // Files dropped on the window this frame, in order; empty paths were skipped.
  const std::vector<std::string>& dropped_paths() const { return dropped_; }
  std::vector<std::string> take_dropped_paths();

  // Files dragged over the window and not yet dropped.
  int hovered_files() const { return hovered_files_; }
  void set_hovered_files(int n) { hovered_files_ = n; }

  // Whether anything arrived this frame (used to decide on follow-up frames).
  bool empty() const { return events_.empty() && dropped_.empty(); }

 private:
  std::vector<InputEvent> events_;
  std::vector<std::string> dropped_;
  int hovered_files_ = 0;
  ClipboardReader clipboard_;
};

// Window-system input that came while the window was busy, handed to the frames in order. A
// key press that types nothing (Enter, Escape, an arrow, a chord) waits until the toolkit has
// taken the keys and characters before it, and then comes in a frame of its own: it acts on
// what they made (a popup the Enter before it opened, a list the text typed into its field
// filtered), as it would have had the window kept up with the typing.
class InputBacklog {
 public:
  // Recording, in the window system's terms, as FrameInput's.
  void on_key(int raw_key, int scancode, int action, int raw_mods);
  void on_char(char32_t codepoint);
  void on_drop(const std::vector<std::string>& paths);

  bool empty() const { return events_.empty(); }
  // Moves the next share into `input`. `toolkit_busy`: keys or characters handed to the
  // toolkit before still wait in its queue.
  void release_into(FrameInput& input, bool toolkit_busy);

 private:
  struct Raw {
    enum class Kind : std::uint8_t { Key, Char, Drop } kind = Kind::Key;
    int key = 0, scancode = 0, action = 0, mods = 0;
    char32_t codepoint = 0;
    std::vector<std::string> paths;
  };
  // A press or repeat that typed no character.
  bool is_command(std::size_t i) const;
  void replay(const Raw& e, FrameInput& input) const;

  std::deque<Raw> events_;
};

// Keys or characters handed to the toolkit in earlier frames that it has not taken yet (it
// takes a few a frame).
bool toolkit_has_queued_keys();

// Hands the events still in the list to the toolkit's input queue (key events with the
// modifier state, typed characters). Used where the window system's own toolkit glue is
// not in the way (headless frames); the window uses the glue in frame_input_glfw.h.
void deliver_to_imgui(const FrameInput& input);

// While `input` holds a paste, the toolkit's clipboard answers with that paste's text, so a
// text field that handles the same Ctrl+V does not read the clipboard a second time; without
// one it reads the clipboard as before. Null stops serving.
void serve_toolkit_clipboard_from(const FrameInput* input);

}  // namespace drav::app
