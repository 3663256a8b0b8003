/*
 * Turns a command into a JSON workflow file under the Drive root. save_block_as_workflow leads: it
 * trims the command, builds a name from its first words, makes the Personal folder, derives a file
 * name and hands the JSON text to an atomic replace. The JSON holds the name before any character
 * is replaced, so it can differ from the file's name.
 */
#include "drive/block_workflow.h"

#include <cstring>
#include <system_error>

#include "drav/core/atomic_file.h"
#include "drav/core/json/writer.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "settings/data_dirs.h"

namespace drav::drive {

std::filesystem::path drive_root() { return settings::user_data_root() / "drive"; }

std::string sanitize_object_name(std::string_view title) {
  std::string out(core::trim(title));
  for (char& c : out)
    if (c == '/') c = '-';
  return out.empty() ? std::string("Untitled") : out;
}

std::string safe_path_name(std::string_view text) {
  std::string out(text);
  // strchr also matches the end of its own set, so a NUL byte would count as found without the
  // second test.
  for (char& c : out)
    if (std::strchr("\\:*?\"<>|", c) && c != '\0') c = '-';
  return out;
}

std::string workflow_json(std::string_view name, std::string_view description, std::string_view command) {
  std::string out;
  json::Writer w(out, true);
  w.begin_object();
  w.key("name");
  w.string(name);
  w.key("description");
  w.string(description);
  w.key("command");
  w.string(command);
  w.end_object();
  return out;
}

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
      // Stops at the start of a fifth word, so blanks after the fourth add nothing.
      if (words == 4) break;
      // The count is tested before it grows, so the first word gets no space: "git  log -p --all
      // x" gives "git log -p --all".
      if (words++) name += ' ';
    }
    if (!blank) name.append(trimmed.substr(i, ch.length));
    in_word = !blank;
    i += ch.length;
  }
  const std::filesystem::path personal = drive_root() / "Personal";
  std::error_code ec;
  // A folder that already exists is not an error here.
  std::filesystem::create_directories(personal, ec);
  if (ec) return std::unexpected(Error::from_errno(ec.value(), ""));
  // With every '/' replaced, the name stays a single path component: "ls /tmp | wc" becomes "ls
  // -tmp - wc.workflow.json".
  const auto file = personal / (safe_path_name(sanitize_object_name(name)) + ".workflow.json");
  auto written = core::replace_file_atomically(
      file, workflow_json(name, "Saved from a terminal block", trimmed));
  if (!written) {
    const int code = written.error().os_code;
    return fail(code ? std::strerror(code) : std::string("the file could not be written"), written.error().kind);
  }
  return SaveBlockOutcome::Saved;
}

}  // namespace drav::drive
