#include "agent/ui/plan_panel/plan_drive.h"

#include <system_error>

#include "agent/drive/drive_objects.h"
#include "agent/relay_client/tools/fs.h"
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
  const std::string content = core::trim_start(markdown).starts_with('#')
                                  ? std::string(markdown)
                                  : "# " + std::string(trimmed) + "\n\n" + std::string(markdown);
  for (int n = 1; n <= 999; ++n) {
    const std::filesystem::path candidate =
        plans / (n == 1 ? stem + ".notebook.md" : stem + " " + std::to_string(n) + ".notebook.md");
    const auto held = core::read_utf8_file(candidate);
    if (held && *held == content) return candidate;
    if (!held && held.error().kind == IoKind::NotFound) {
      if (const Status written = relay::write_file_atomic(candidate, content); !written)
        return std::unexpected(written.error());
      return candidate;
    }
  }
  return fail("Plans already holds 999 notebooks named \xE2\x80\x9C" + stem + "\xE2\x80\x9D");
}

}  // namespace drav::agent
