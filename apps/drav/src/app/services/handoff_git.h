#pragma once
// The git side of handing a conversation to the cloud and taking it back: what the
// repository looks like, and fetching the branch the cloud pushed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drav::app {

inline constexpr std::string_view kDefaultGithubHost = "github.com";

struct RepositoryContext {
  std::optional<std::filesystem::path> root;
  std::optional<std::string> github_repo;  // "owner/name"
  std::optional<std::string> branch;
  std::uint64_t changed_entries = 0;
  std::optional<std::uint64_t> unpushed_commits;
  friend bool operator==(const RepositoryContext&, const RepositoryContext&) = default;
};

struct TakeBackFetch {
  bool count_known = false;
  std::uint64_t count = 0;
  bool handoff_branch_exists = false;
  friend bool operator==(const TakeBackFetch&, const TakeBackFetch&) = default;
};

enum class HandoffReadiness : std::uint8_t {
  NotSignedIn,
  AlreadyHandedOff,
  PhoneNotLinked,
  TermsNotAccepted,
  TurnRunning,
  NothingToHandOff,
  Ready,
};

// What the readiness checks look at; an unknown cached state passes its check.
struct ReadinessFacts {
  bool signed_in = false;
  bool has_handoff = false;
  std::optional<bool> phone_linked;
  std::optional<bool> terms_accepted;
  bool turn_running = false;
  bool transcript_empty = true;
};
HandoffReadiness handoff_readiness(const ReadinessFacts& facts);

// git's trimmed standard output, or none when it cannot start, fails or prints only blanks.
std::optional<std::string> git_output_text(const std::filesystem::path& folder,
                                           const std::vector<std::string>& args);

// "owner/name" from an origin URL on `host`, or none.
std::optional<std::string> github_repo_from_remote(std::string_view url,
                                                   std::string_view host = kDefaultGithubHost);

// An unsigned decimal after trimming, a leading "+" allowed.
std::optional<std::uint64_t> parse_git_count(std::string_view text);

// A name git would take as a branch (the rules of `git check-ref-format --branch`, without
// the "@{-N}" shorthands), never starting with "-".
bool is_safe_branch_name(std::string_view name);
// A conversation id fit to put into a ref name: [A-Za-z0-9._-], not empty.
bool is_safe_conversation_id(std::string_view id);

RepositoryContext repository_context(const std::filesystem::path& folder,
                                     std::string_view host = kDefaultGithubHost);

// Fetches `branch` and the conversation's hand-off ref from origin, then counts the commits
// of origin/<branch> that HEAD lacks. An unfit branch or id runs no git at all.
TakeBackFetch fetch_handoff_branch(const std::filesystem::path& folder, const std::string& branch,
                                   const std::string& conversation_id);

}  // namespace drav::app
