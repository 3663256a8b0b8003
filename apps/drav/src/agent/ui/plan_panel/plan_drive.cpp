/*
 * Saves a plan as a Markdown notebook in the Drive's Plans folder, creating the folder when it is
 * absent. Numbered names are tried in turn until one already holds the same content or a new file
 * can be made under a free one. Existing notebooks are left as they are.
 */
#include "agent/ui/plan_panel/plan_drive.h"

#include <system_error>

#include "agent/drive/drive_objects.h"
#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/unicode.h"

namespace drav::agent {

Result<std::filesystem::path> save_plan_to_drive(std::string_view title, std::string_view markdown) {
  const std::filesystem::path plans = ensure_drive_starters() / "Plans";
  std::error_code ec;
  std::filesystem::create_directories(plans, ec);
  if (ec) return fail("could not create " + plans.string() + ": " + ec.message(), io_kind_from_errno(ec.value()));
  const std::string_view trimmed = core::trim(title);
  const std::string stem = safe_path_name(sanitize_object_name(trimmed.empty() ? std::string_view("Plan") : title));
  // Markdown whose first character after white space is # keeps its own heading. Otherwise the
  // title goes on top: "Buy milk" titled "Shop" becomes "# Shop", a blank line, "Buy milk".
  const std::string content = core::trim_start(markdown).starts_with('#')
                                  ? std::string(markdown)
                                  : "# " + std::string(trimmed) + "\n\n" + std::string(markdown);
  for (int n = 1; n <= 999; ++n) {
    const std::filesystem::path candidate =
        plans / (n == 1 ? stem + ".notebook.md" : stem + " " + std::to_string(n) + ".notebook.md");
    std::error_code type;
    // symlink_status does not follow links, so a dangling link also counts as a taken name.
    if (std::filesystem::symlink_status(candidate, type).type() != std::filesystem::file_type::not_found) {
      const auto held = core::read_utf8_file(candidate);
      // Saving the same plan again gives back the earlier file; one that differs or cannot be read
      // just leads to the next number.
      if (held && *held == content) return candidate;
      continue;
    }
    // A new name only: a notebook that takes the name meanwhile is never replaced.
    core::AtomicWriteOptions options;
    options.no_replace = true;
    options.reusable_temp = true;
    const core::WriteResult written = core::replace_file_atomically(candidate, content, options);
    if (written) return candidate;
    // Something took the name after the check above, so the next number is tried; any other write
    // failure ends the save.
    if (written.error().kind == IoKind::AlreadyExists) continue;
    return fail("could not write " + candidate.string() + ": " + std::string(io_kind_name(written.error().kind)),
                written.error().kind);
  }
  return fail("Plans already holds 999 notebooks named \xE2\x80\x9C" + stem + "\xE2\x80\x9D");
}

}  // namespace drav::agent
