#pragma once
// `drav review`: a read-only, headless review of the changes between two commits, written as
// review.md and review.json. Exit codes: 0 a written review (or the help asked for), 1 a failed
// review, 2 an unusable command line.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "drav/core/json/value_fwd.h"
#include "drav/core/result.h"
#include "pr_review/diff.h"
#include "pr_review/report.h"

namespace drav::pr_review {

inline constexpr std::uint64_t kDefaultMaxDiffChars = 100000;
inline constexpr std::uint64_t kDefaultTimeoutSecs = 900;

struct ReviewOptions {
  std::filesystem::path repo = ".";
  std::string base;
  std::string head;
  std::filesystem::path out_dir = "drav-review";
  std::optional<std::filesystem::path> work_dir;
  std::string title;
  std::optional<std::filesystem::path> description_file;
  std::optional<std::string> repo_name;
  std::optional<std::string> blob_url;
  std::string model = "auto";
  std::uint64_t max_diff_chars = kDefaultMaxDiffChars;
  std::uint64_t timeout_secs = kDefaultTimeoutSecs;
  std::optional<std::string> run_key;
};

struct ReviewFailure {
  std::string code;
  std::string message;
  std::optional<std::string> link;
};

// The parsed options; `help` when -h or --help stood where an option was expected.
struct ParsedArgs {
  std::optional<ReviewOptions> options;
  bool help = false;
  std::string error;
};
ParsedArgs parse_review_args(const std::vector<std::string>& args);
std::string review_help_text();

int run_review_command(const std::vector<std::string>& args);

// The review's output folder, open (made through no link); `shown` is its path as given.
struct OutputFolder {
  int fd = -1;
  std::filesystem::path shown;
};

void write_failed_review(const OutputFolder& out_dir, const ReviewFailure& failure, const std::vector<std::string>& secrets);
// True when the review could not be written in full (the command then exits with 1).
bool write_review_reports(const OutputFolder& out_dir, const ReviewReport& report,
                          const std::optional<std::string>& blob_url, const std::vector<std::string>& secrets);
bool write_review_json(const OutputFolder& out_dir, const json::Value& value);
// Replaces `name` in the folder through its temporary, the name with the extension "tmp-write";
// the message to print when that failed.
std::optional<std::string> write_via_temp_file(const OutputFolder& folder, const std::string& name, std::string_view bytes);
std::string default_run_key();
Result<ScratchDir> create_review_work_dir(const std::optional<std::filesystem::path>& work_dir);
std::string default_repo_name(const std::filesystem::path& repo);
std::string read_description_file(const std::filesystem::path& file);
ReviewFailure review_failure_from_api_error(std::string code, std::string message, std::optional<std::string> link);

}  // namespace drav::pr_review
