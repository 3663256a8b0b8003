#pragma once
// The review an imported library item gets before it is switched on: what it is, where it came
// from, and what it would run; the dialog that shows it and its two answers.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/settings_view/library_store.h"
#include "drav/core/channel.h"
#include "drav/ui/color.h"

namespace drav::app {

struct SkillFileText {
  std::string text;
};
struct SkillFileFailed {
  std::string text;
};
struct SkillFileReading {
  core::Receiver<std::variant<SkillFileText, SkillFileFailed>> receiver;
};
struct SkillFileNone {};
using SkillFile = std::variant<SkillFileReading, SkillFileText, SkillFileFailed, SkillFileNone>;

struct LibraryReview {
  SkillFile skill_file = SkillFileNone{};
  std::string name;
  std::string source_label;
  std::vector<std::string> scripts;
  std::vector<std::string> env_names;
  std::optional<std::string> imported_from, imported_at, sha256;
  std::optional<std::string> command_line;
  std::optional<std::string> url;
  LibraryItemKind kind = LibraryItemKind::skill;
  // Frames still to draw while the dialog's sizes follow new content (the toolkit fits a
  // window to its content a frame late).
  int settle_frames = 3;
  // Frames still to draw after new content before Enable takes a press: until then the
  // buttons may still move down under the pointer.
  int enable_wait_frames = 0;
};

enum class ReviewAnswer { None, SwitchOn, KeepOff };

// The Library's problem colour, picked by the theme in force.
ui::Rgba library_error_text();

// "Imported from {}", else where the item lives.
std::string library_scope_label(const LibraryItem& item);
// A word as a POSIX shell would read it back: bare, single-quoted, or $'…' with escapes.
std::string shell_quoted_word(std::string_view word);
// The command and its arguments, each quoted as needed, on one line.
std::string review_command_line(std::string_view command, const std::vector<std::string>& args);
// The file the review reads: the path itself when it ends in .md (any case), else its SKILL.md.
std::filesystem::path skill_md_of(const std::filesystem::path& path);
// The text to show, cut after 200,000 characters with a note, or the failure.
std::variant<SkillFileText, SkillFileFailed> read_skill_md_text(const std::filesystem::path& file);
void read_skill_md_job(std::filesystem::path file, core::Sender<std::variant<SkillFileText, SkillFileFailed>> tx);

LibraryReview open_library_review(const LibraryItem& item);
// The window's width on a screen `screen_width` wide: less 48, within 280..620.
float library_review_width(float screen_width);
// Polls the reader once: a text, a failure or a gone reader settle the state.
void poll_library_review(LibraryReview& review);
bool library_review_enable_allowed(const LibraryReview& review);
// Draws the backdrop and the dialog; the answer of this frame.
ReviewAnswer show_library_review(LibraryReview& review);

}  // namespace drav::app
