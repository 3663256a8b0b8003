#pragma once
// Syntax colours for the review panel: the diff rows' colours are tokenised on a worker and laid
// out per (file, line) the first time a row is painted; the editor's colours are kept line by
// line so that an edit tokenises again only the lines it touched.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drav/core/channel.h"
#include "drav/ui/color.h"
#include "drav/ui/text_editor.h"
#include "drav/ui/text_layout.h"
#include "review/diff.h"

namespace drav::review {

struct ReviewPanel;

// One coloured run of a line, byte offsets within the line.
struct ColourRun {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  ui::Rgba color;
  bool italic = false;
  bool operator==(const ColourRun&) const = default;
};

// The colour theme of the window's current light or dark look.
std::string_view review_code_theme();

// Each line on its own from the grammar's first state, as a diff row shows a line without
// its neighbours; no grammar for `syntax` gives no runs.
std::vector<std::vector<ColourRun>> colour_lines(const std::vector<std::string_view>& lines, std::string_view syntax,
                                                 std::string_view theme);

inline constexpr std::size_t kMaxLaidOutRows = 2000;

// The colours of one change list, [file][line in diff order], and the rows laid out so far.
// A file's rows stay plain until its colours are in (`ready`).
struct DiffColours {
  std::string theme;
  std::vector<std::vector<std::vector<ColourRun>>> runs;
  std::vector<char> ready;
  std::map<std::pair<std::size_t, std::size_t>, std::shared_ptr<const ui::Galley>> rows;
  std::size_t laid_out = 0;  // rows laid out since the list arrived, for the benches
};

// One file's colours as the worker sends them.
struct FileColours {
  std::size_t file = 0;
  std::string theme;
  std::vector<std::vector<ColourRun>> runs;
};

// Every diff line of every file at once.
DiffColours colour_diff(const std::vector<ChangedFile>& files, std::string_view theme);
// One file's diff lines.
std::vector<std::vector<ColourRun>> colour_file(const ChangedFile& file, std::string_view theme);
bool file_colours_ready(const DiffColours& colours, std::size_t file);

// Colours `files` one by one into `tx`, waking the window after each; stops when the panel no
// longer listens.
void colour_files(core::Sender<FileColours>& tx, const std::vector<ChangedFile>& files, const std::string& theme);

// Empty colours sized for the panel's current files: every row plain.
void reset_diff_colours(ReviewPanel& panel);
// Starts a worker for the panel's current files, which sends each file's colours as it
// finishes them; an earlier worker can no longer deliver. Rows stay plain meanwhile.
void start_diff_colours(ReviewPanel& panel);
// Takes the files the worker has finished without waiting, and starts one when the theme
// changed; true when new colours arrived.
bool poll_diff_colours(ReviewPanel& panel);
// The row's laid-out text in the 13-point monospace font, none while its colours are not in.
const ui::Galley* diff_row_galley(const ReviewPanel& panel, std::size_t file, std::size_t line, std::string_view text,
                                  ui::Rgba plain);

// The editor's colours, line by line.
class EditorColours {
 public:
  EditorColours();
  ~EditorColours();
  EditorColours(const EditorColours&) = delete;
  EditorColours& operator=(const EditorColours&) = delete;

  // Sections for the whole of `text` in the font of `plain`; text without a syntax colour
  // takes `plain`. Only lines that changed since the last call (and those after them whose
  // grammar state changed) are tokenised again.
  const std::vector<ui::TextSection>& sections(std::string_view text, std::string_view syntax, std::string_view theme,
                                               const ui::TextFormat& plain);
  // The same colours given line by line, for the editor's code mode: no run list of the whole
  // text is built.
  const ui::LineSectionSource& line_source(std::string_view text, std::string_view syntax, std::string_view theme,
                                           const ui::TextFormat& plain);
  // Lines tokenised by the last call that changed anything.
  std::size_t last_tokenised() const { return last_tokenised_; }

 private:
  struct Impl;
  const std::vector<ui::TextSection>& refresh(std::string_view text, std::string_view syntax, std::string_view theme,
                                              const ui::TextFormat& plain, bool whole);
  std::unique_ptr<Impl> impl_;
  std::size_t last_tokenised_ = 0;
};

}  // namespace drav::review
