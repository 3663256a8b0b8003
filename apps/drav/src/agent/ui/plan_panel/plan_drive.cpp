#include "agent/ui/plan_panel/plan_drive.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "agent/context/rules_text.h"
#include "agent/relay_client/pdf/pdf_exec.h"
#include "agent/relay_client/tools/fs.h"
#include "drav/core/unicode.h"

namespace drav::agent {

namespace {

// The file's bytes, or none when it cannot be read.
std::optional<std::string> plan_notebook_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

std::expected<std::filesystem::path, std::string> save_plan_to_drive(std::string_view title, std::string_view markdown) {
  const std::filesystem::path plans = ensure_drive_starters() / "Plans";
  std::error_code ec;
  std::filesystem::create_directories(plans, ec);
  if (ec) return std::unexpected("could not create " + plans.string() + ": " + ec.message());
  const std::string content =
      markdown.starts_with('#') ? std::string(markdown) : "# " + std::string(title) + "\n\n" + std::string(markdown);
  std::string base = relay::safe_file_name(core::trim(title));
  if (base.empty()) base = "Plan";
  for (int n = 1; n <= 999; ++n) {
    const std::filesystem::path candidate =
        plans / (n == 1 ? base + ".notebook.md" : base + " " + std::to_string(n) + ".notebook.md");
    if (!std::filesystem::exists(candidate, ec)) {
      if (const Status written = relay::write_file_atomic(candidate, content); !written) {
        return std::unexpected(written.error().message);
      }
      return candidate;
    }
    if (plan_notebook_bytes(candidate) == content) return candidate;
  }
  return std::unexpected("Plans already holds 999 notebooks named \xE2\x80\x9C" + base + "\xE2\x80\x9D");
}

}  // namespace drav::agent
