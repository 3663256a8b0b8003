/*
 * Saves a terminal command as a workflow file in the Personal drive folder, named after its first
 * words. A blank command is reported as an outcome, not an error; folder and write failures are
 * errors.
 */
#include "agent/drive/block_workflow.h"

#include <filesystem>
#include <system_error>

#include "agent/drive/drive_objects.h"
#include "agent/drive/drive_records.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::agent {

namespace fs = std::filesystem;

Result<SaveBlockOutcome> save_block_as_workflow(std::string_view command) {
  const std::string_view trimmed = core::trim(command);
  if (trimmed.empty()) return SaveBlockOutcome::BlankCommand;
  // The first four words, joined by single spaces.
  std::string name;
  int words = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < trimmed.size();) {
    const auto ch = core::decode_utf8_char(trimmed, i);
    const bool blank = core::is_white_space(ch.code_point);
    if (!blank && !in_word) {
      // Checked where a fifth word starts, so no trailing space is left.
      if (words == 4) break;
      if (words++) name += ' ';
    }
    if (!blank) name.append(trimmed.substr(i, ch.length));
    in_word = !blank;
    i += ch.length;
  }
  const fs::path personal = ensure_drive_starters() / "Personal";
  std::error_code ec;
  fs::create_directories(personal, ec);
  if (ec) return std::unexpected(Error::from_errno(ec.value(), ""));
  const std::string stem = safe_path_name(sanitize_object_name(name));
  // The same command again reuses its file; another command under the same words gets its own.
  fs::path file;
  // "docker run -it alpine sh" and "docker run -it alpine ls" share their first four words, so the
  // second goes to the stem followed by " 2".
  for (std::uint64_t n = 1;; ++n) {
    file = personal / (n == 1 ? stem + ".workflow.json" : stem + " " + std::to_string(n) + ".workflow.json");
    (void)fs::symlink_status(file, ec);
    if (ec || read_workflow(file).command == trimmed) break;
  }
  // The workflow keeps the name as typed; only the file's stem is sanitized.
  const Workflow workflow{name, "Saved from a terminal block", std::string(trimmed)};
  if (!write_workflow(file, workflow))
    return fail("the file could not be written");
  return SaveBlockOutcome::Saved;
}

}  // namespace drav::agent
