#pragma once
// Bare addresses and file paths in the agent's Markdown become links, and every clicked link
// goes through one policy: open at once, ask first, or refuse with a notice.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drav::agent {

inline constexpr std::string_view kFileLinkScheme = "drav-file:";
// Path candidates one text may check against the file system.
inline constexpr std::size_t kPathCheckBudget = 32;

struct LinkScan {
  bool is_link = false;
  std::size_t end = 0;  // end of the candidate, whether or not it is a link
};
// Whether an http(s) address starts at `start`.
LinkScan scan_link_at(std::string_view text, std::size_t start);

// The offset just after a complete Markdown link whose "[" is at `open`.
std::optional<std::size_t> find_link_end(std::string_view text, std::size_t open);

// One rewrite of the first or second pass: `from` bytes at `at` of that pass's input became `to`.
struct LinkRewrite {
  int pass = 1;
  std::size_t at = 0;
  std::string from;
  std::string to;
};
using FileLinkCheck = std::function<bool(std::string_view path)>;
struct LinkifyResult {
  std::shared_ptr<const std::string> text;
  std::vector<LinkRewrite> rewrites;
  std::size_t path_checks = 0;
};
// `check` answers whether a path may become a file link (default: file_link_allowed).
LinkifyResult linkify_text_traced(std::string_view source, const FileLinkCheck& check = {});
std::shared_ptr<const std::string> linkify_text(std::string_view source);

// The window's record of the link policy: the link waiting in "Open this link?" and the
// latest outcome notice.
struct LinkPrompt {
  std::optional<std::string> pending_link;
  std::optional<std::string> notice;
};
// The record of the current GUI context, created empty on first use.
LinkPrompt& window_link_prompt();

void ask_before_opening_link(LinkPrompt& p, std::string link);
void block_non_http_link(LinkPrompt& p, std::string_view link);
void block_opaque_file_link(LinkPrompt& p, std::string_view path);
void note_missing_file_link(LinkPrompt& p, std::string_view name);
void note_refused_file_link(LinkPrompt& p, std::string_view name, std::string_view reason);
void dismiss_pending_link(LinkPrompt& p);
void note_link_result(LinkPrompt& p);
void blocked_file_link_notice(LinkPrompt& p);
std::optional<std::string> peek_pending_link(const LinkPrompt& p);
std::optional<std::string> take_link_notice(LinkPrompt& p);

bool link_shown_in_source(std::string_view source, std::string_view text, std::string_view target);
// "~/x" with USERPROFILE, else HOME, set: that folder joined with "x".
std::string expand_tilde_link_path(std::string_view path);

// The host of an address as the known-domain rule compares it (lower-case ASCII; may be empty).
std::string link_host(std::string_view link);
bool is_known_hosting_domain(std::string_view host);

// The three facts of an entry itself, links not followed.
struct EntryFacts {
  bool exists = false;
  bool directory = false;
  bool symlink = false;
};
EntryFacts entry_facts(const std::filesystem::path& path);

inline constexpr std::string_view kRefusalRuns = "opening it would run it";
inline constexpr std::string_view kRefusalUnknownType = "Drav opens only file types it knows cannot run";
inline constexpr std::string_view kRefusalDanglingLink = "the link it points at goes nowhere Drav can reach";

// The lower-cased extension of the last component; none for "x" or ".x", "" for "x.".
std::optional<std::string> link_file_extension(std::string_view path);
bool extension_runs(std::string_view ext);
bool extension_known_safe(std::string_view ext);

// Nothing when the entry may open; else why not. Follows a symbolic link to its target.
std::optional<std::string_view> file_open_refusal(const EntryFacts& facts, const std::filesystem::path& path);

// Whether a path as written may become a file link; cached per written path.
bool file_link_allowed(std::string_view path);
struct FileLinkCacheStats {
  std::size_t entries = 0;
  std::size_t file_checks = 0;  // link-level metadata reads since the process began
};
FileLinkCacheStats file_link_cache_stats();
void set_file_link_clock(std::function<std::chrono::steady_clock::time_point()> now);
void clear_file_link_cache();

// What the policy can do beyond the record: open an address, show a path in the file manager.
struct LinkActions {
  std::function<void(LinkPrompt&, std::string_view link)> open;
  std::function<void(const std::filesystem::path&)> reveal;
};
LinkActions default_link_actions();
void route_clicked_link(LinkPrompt& p, std::string_view source, std::string_view link,
                        const LinkActions& actions = default_link_actions());

}  // namespace drav::agent
