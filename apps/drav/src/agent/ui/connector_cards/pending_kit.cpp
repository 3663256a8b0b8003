#include "agent/ui/connector_cards/pending_kit.h"

#include <fmt/format.h>

#include <cstdlib>

#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/command.h"
#include "drav/ui/widgets.h"

namespace drav::cards {

std::string truncate_to_width(std::string_view text, ui::FontId font, float max_width) {
  if (ui::text_width(text, font) <= max_width) return std::string(text);
  const std::string_view dots = "\u2026";
  std::size_t lo = 0, hi = core::char_count(text);
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    std::string candidate(core::truncate_chars(text, mid));
    candidate += dots;
    if (ui::text_width(candidate, font) <= max_width) lo = mid;
    else hi = mid - 1;
  }
  return std::string(core::truncate_chars(text, lo)) + std::string(dots);
}

std::string format_run_time(std::uint64_t s) {
  if (s >= 3600) return fmt::format("{}h {}m", s / 3600, (s % 3600) / 60);
  if (s >= 60) return fmt::format("{}m {}s", s / 60, s % 60);
  return fmt::format("{}s", s);
}

std::string format_short_date(std::chrono::sys_seconds utc) {
  const std::int64_t secs = utc.time_since_epoch().count();
  const std::int64_t days = secs / 86400 - (secs % 86400 < 0 ? 1 : 0);
  // Civil from days (proleptic Gregorian).
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  return fmt::format("{} {} {:04}", d, kMonths[m - 1], y);
}

std::uintptr_t load_agent_icons(std::string_view) { return 0; }

void open_external(std::string_view url) {
  const char* off = std::getenv("DRAV_DISABLE_EXTERNAL_OPEN");
  if (off != nullptr && std::string_view(off) == "1") return;
  if (url.starts_with('-')) return;
  for (const auto& [program, before] : {std::pair<const char*, const char*>{"xdg-open", nullptr}, {"gio", "open"}}) {
    auto cmd = platform::scrubbed_command(program);
    if (before) cmd.arg(before);
    cmd.arg(std::string(url));
    cmd.set_stdin(platform::Stdio::null());
    auto out = cmd.output();
    if (out && out->status.success()) return;
  }
}

}  // namespace drav::cards
