/*
 * Runs git to describe a folder's repository and to bring back a branch the cloud pushed, and
 * decides whether a conversation can be handed off. git_output_text turns a failed command and
 * blank output alike into no value, so each fact is filled in independently and a missing one does
 * not stop the rest. Both git entry points first resolve the repository's top level and run their
 * later commands there. Parsing of URLs, counts and names is kept in functions that run no git.
 */
#include "app/services/handoff_git.h"

#include <algorithm>
#include <charconv>

#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"

namespace drav::app {

namespace fs = std::filesystem;

namespace {

// Returns a view into the argument, so the caller's text must outlive it.
std::string_view trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Checks one half of "owner/name". A slash is not in the allowed set, so a path with a third part
// fails here.
bool repo_part_ok(std::string_view s) {
  if (s.empty() || s.front() == '.') return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
  });
}

}  // namespace

// The order decides which reason is reported when several apply: signed out with a turn running
// gives NotSignedIn. An empty optional does not equal false, which is how an unknown state passes.
HandoffReadiness handoff_readiness(const ReadinessFacts& f) {
  if (!f.signed_in) return HandoffReadiness::NotSignedIn;
  if (f.has_handoff) return HandoffReadiness::AlreadyHandedOff;
  if (f.phone_linked == false) return HandoffReadiness::PhoneNotLinked;
  if (f.terms_accepted == false) return HandoffReadiness::TermsNotAccepted;
  if (f.turn_running) return HandoffReadiness::TurnRunning;
  if (f.transcript_empty) return HandoffReadiness::NothingToHandOff;
  return HandoffReadiness::Ready;
}

// Only the ends are trimmed; line breaks inside stay, and repository_context splits the status
// output on them.
std::optional<std::string> git_output_text(const fs::path& folder, const std::vector<std::string>& args) {
  auto cmd = platform::git_command(folder);
  cmd.args(args);
  auto out = cmd.output();
  if (!out || !out->status.success()) return std::nullopt;
  auto text = core::from_utf8_lossy(out->stdout_text);
  auto t = trim(text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::optional<std::string> github_repo_from_remote(std::string_view url, std::string_view host) {
  auto u = trim(url);
  while (!u.empty() && u.back() == '/') u.remove_suffix(1);
  const std::string h(host);
  const std::string prefixes[] = {"git@" + h + ":", "ssh://git@" + h + "/", "https://" + h + "/",
                                  "http://" + h + "/", "git://" + h + "/"};
  bool matched = false;
  for (const auto& p : prefixes) {
    if (u.starts_with(p)) {
      u.remove_prefix(p.size());
      matched = true;
      break;
    }
  }
  if (!matched) return std::nullopt;
  if (u.ends_with(".git")) u.remove_suffix(4);
  auto slash = u.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto owner = u.substr(0, slash);
  auto name = u.substr(slash + 1);
  if (!repo_part_ok(owner) || !repo_part_ok(name)) return std::nullopt;
  return std::string(owner) + "/" + std::string(name);
}

std::optional<std::uint64_t> parse_git_count(std::string_view text) {
  auto t = trim(text);
  if (t.starts_with('+')) t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  // Rejects a number beyond 64 bits and leftover characters alike: "+12" gives 12, "12a" gives
  // none.
  if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
  return n;
}

bool is_safe_branch_name(std::string_view name) {
  if (name.empty() || name.front() == '-' || name == "@") return false;
  if (name.front() == '/' || name.back() == '/' || name.back() == '.') return false;
  if (name.find("..") != std::string_view::npos || name.find("@{") != std::string_view::npos ||
      name.find("//") != std::string_view::npos)
    return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return false;
    if (std::string_view(" ~^:?*[\\").find(static_cast<char>(c)) != std::string_view::npos) return false;
  }
  std::size_t start = 0;
  // Checks each slash-separated part, so "a/.b" and "x.lock/y" are refused although the whole name
  // neither starts with a dot nor ends in ".lock". The last part sets start past the size, which
  // ends the loop.
  while (start <= name.size()) {
    auto end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    auto part = name.substr(start, end - start);
    if (part.starts_with('.') || part.ends_with(".lock")) return false;
    start = end + 1;
  }
  return true;
}

bool is_safe_conversation_id(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

// Outside a repository the context comes back empty.
RepositoryContext repository_context(const fs::path& folder, std::string_view host) {
  RepositoryContext ctx;
  auto top = git_output_text(folder, {"rev-parse", "--show-toplevel"});
  if (!top) return ctx;
  const fs::path root(*top);
  ctx.root = root;
  if (auto url = git_output_text(root, {"remote", "get-url", "origin"}))
    ctx.github_repo = github_repo_from_remote(*url, host);
  // git prints "HEAD" here when no branch is checked out, so that answer leaves branch unset.
  if (auto b = git_output_text(root, {"rev-parse", "--abbrev-ref", "HEAD"}); b && *b != "HEAD") ctx.branch = *b;
  // Porcelain status prints one line per changed entry and nothing when there are none, in which
  // case the count stays 0.
  if (auto st = git_output_text(root, {"status", "--porcelain"})) {
    std::string_view s(*st);
    std::size_t start = 0;
    while (start < s.size()) {
      auto nl = s.find('\n', start);
      if (nl == std::string_view::npos) nl = s.size();
      if (!trim(s.substr(start, nl - start)).empty()) ++ctx.changed_entries;
      start = nl + 1;
    }
  }
  // The command fails when the branch has no upstream; the count then stays unset, which differs
  // from a known 0.
  if (auto n = git_output_text(root, {"rev-list", "--count", "@{u}..HEAD"})) ctx.unpushed_commits = parse_git_count(*n);
  return ctx;
}

TakeBackFetch fetch_handoff_branch(const fs::path& folder, const std::string& branch,
                                   const std::string& conversation_id) {
  TakeBackFetch result;
  // Both names come from the relay; an option-looking or malformed one must never reach git.
  if (!is_safe_branch_name(branch) || !is_safe_conversation_id(conversation_id)) return result;
  auto top = git_output_text(folder, {"rev-parse", "--show-toplevel"});
  if (!top) return result;
  const fs::path root(*top);
  const std::string handoff_ref = "drav/handoff-" + conversation_id;
  // One fetch per ref, because git fails a whole fetch when one requested ref is missing, and the
  // hand-off ref may not exist.
  for (const auto& ref : {branch, handoff_ref}) {
    auto cmd = platform::git_command(root);
    cmd.args({"fetch", "--quiet", "--no-recurse-submodules", "--upload-pack=git-upload-pack",
              "--end-of-options", "origin", ref});
    // A failed fetch leaves the refs as they were; the count below reads what is there.
    (void)cmd.output();
  }
  // count_known separates a real 0 from a count that could not be made.
  if (auto n = git_output_text(root, {"rev-list", "--count", "HEAD..origin/" + branch, "--"})) {
    if (auto c = parse_git_count(*n)) {
      result.count_known = true;
      result.count = *c;
    }
  }
  // Only the exit status matters here, so the command is run directly and its output ignored.
  auto cmd = platform::git_command(root);
  cmd.args({"rev-parse", "--verify", "--quiet", "--end-of-options", "origin/" + handoff_ref});
  auto out = cmd.output();
  result.handoff_branch_exists = out && out->status.success();
  return result;
}

}  // namespace drav::app
