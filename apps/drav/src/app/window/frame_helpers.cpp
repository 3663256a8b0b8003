/*
 * Turns values into display texts, sort orders and comparison keys for the window's frame code.
 * The text, path and ordering functions work from their arguments alone and keep nothing between
 * calls. The state held here is a flag per thread that marks a running frame and one process-wide
 * atomic claim; the phase name is passed through to the core. A caller that wins the claim has to
 * release it, or later claims are refused.
 */
#include "app/window/frame_helpers.h"

#include <fmt/format.h>

#include <atomic>
#include <ctime>
#include <filesystem>

#include "agent/context/image_attachment.h"
#include "app/window/frame_input.h"
#include "drav/core/log_sink.h"
#include "drav/core/unicode.h"

namespace drav::app {
namespace {
using core::ascii_lower;


// Lower-cased names in byte order, then the shorter first.
int compare_names(std::string_view a, std::string_view b) {
  // Equally long names that differ only in case give 0 both ways round, so a sort treats them as
  // equivalent.
  const std::string la = core::to_lower(a);
  const std::string lb = core::to_lower(b);
  if (la != lb) return la < lb ? -1 : 1;
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

}  // namespace

std::string compact_count(std::uint64_t count) {
  if (count <= 999) return std::to_string(count);
  if (count <= 999'999) return fmt::format("{:.1f}k", double(count) / 1000.0);
  return fmt::format("{:.1f}M", double(count) / 1'000'000.0);
}

std::string format_time_12h(std::int64_t unix_seconds) {
  const std::time_t t = std::time_t(unix_seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  // The modulo gives 0 for midnight and noon, which becomes 12: hour 0 prints as 12 AM, 12 as 12
  // PM, 13 as 01 PM.
  int hour = tm.tm_hour % 12;
  if (hour == 0) hour = 12;
  return fmt::format("{:02}:{:02} {} on {}/{}/{} UTC", hour, tm.tm_min, tm.tm_hour < 12 ? "AM" : "PM",
                     tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
}

std::string format_duration_text(std::uint64_t seconds) {
  if (seconds < 60) return fmt::format("{}.00 sec", seconds);
  if (seconds < 3600) return fmt::format("{} min {} sec", seconds / 60, seconds % 60);
  return fmt::format("{} hr {} min", seconds / 3600, (seconds % 3600) / 60);
}

std::vector<std::string> dropped_file_paths(const FrameInput& input) { return input.dropped_paths(); }

AttachableSplit split_attachable_paths(const std::vector<std::string>& paths, bool documents) {
  AttachableSplit out;
  for (const std::string& p : paths) {
    if (agent::is_attachable_image_path(p, documents)) out.attachable.push_back(p);
    else out.rest.push_back(p);
  }
  return out;
}

std::optional<std::pair<SelectionEnd, SelectionEnd>> ordered_selection(const block_view::OutputSelection& s) {
  return block_view::selection_range(s);
}

bool entry_order(int kind_a, std::string_view name_a, int kind_b, std::string_view name_b) {
  // Strict on both keys, so an entry never sorts before itself, as std::sort requires.
  if (kind_a != kind_b) return kind_a > kind_b;
  return compare_names(name_a, name_b) < 0;
}

std::optional<std::string> url_origin(std::string_view text) {
  const std::string_view t = core::trim(text);
  const std::size_t sep = t.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  const std::string_view rest = t.substr(sep + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority = authority.substr(at + 1);
  return ascii_lower(t.substr(0, sep)) + "://" + ascii_lower(authority);
}

bool same_url_origin(std::string_view a, std::string_view b) {
  const auto oa = url_origin(a);
  const auto ob = url_origin(b);
  // Two texts without an origin do not match each other.
  return oa && ob && *oa == *ob;
}

std::string normalize_folder_key(std::string_view folder) {
  std::string_view t = core::trim(folder);
  while (!t.empty() && (t.back() == '/' || t.back() == '\\')) t.remove_suffix(1);
  std::string out(t);
  for (char& c : out)
    if (c == '\\') c = '/';
  return core::to_lower(out);
}

bool same_folder(std::string_view a, std::string_view b) {
  // Two blank folders would give equal keys, so a blank first one is refused before comparing.
  if (core::trim(a).empty()) return false;
  return normalize_folder_key(a) == normalize_folder_key(b);
}

std::uint8_t& frame_running_flag() {
  thread_local std::uint8_t flag = 0;
  return flag;
}

void set_frame_phase_name(std::string_view phase) { core::set_frame_phase(phase); }
std::string_view frame_phase_name() { return core::frame_phase(); }

namespace {
std::atomic<bool> g_team_refresh{false};
}  // namespace

// The exchange sets the flag and returns its old value in one step, so of two threads asking
// together just one gets true.
bool try_claim_team_refresh() { return !g_team_refresh.exchange(true); }
void release_team_refresh() { g_team_refresh.store(false); }

}  // namespace drav::app
