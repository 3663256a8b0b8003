#pragma once
// The one message the review's agent turn receives: the read-only task, its rules and answer
// format, then everything from the pull request fenced as untrusted data.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pr_review/diff.h"

namespace drav::pr_review {

struct ReviewPromptInput {
  std::string repo_name;
  std::string title;
  std::string description;
  std::string base;
  std::string head;
  std::vector<DiffFile> files;
  BoundedDiff bounded;
  std::vector<SkippedPath> skipped;
  std::optional<std::string> guidance;
  std::uint64_t max_diff_chars = 0;
};

// Backticks one longer than the text's longest run, and at least three.
std::string fence_for(std::string_view text);
std::string build_review_prompt(const ReviewPromptInput& in);

}  // namespace drav::pr_review
