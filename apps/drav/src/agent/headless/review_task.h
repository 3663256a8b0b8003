#pragma once
// Both sides of the pull-request review's child process: the command starts a second Drav with
// a scrubbed environment and hands it its instructions; the child runs one read-only turn on the exported
// tree and answers with an Outcome. Also the model providers whose keys the user brings.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/headless/headless.h"
#include "agent/mcp_serve/task_wire.h"
#include "drav/core/json/record.h"
#include "drav/core/result.h"

namespace drav::agent {

struct OwnKeyProvider {
  std::string_view id;
  std::string_view label;
  std::string_view variable;
};
const std::array<OwnKeyProvider, 11>& own_key_providers();

struct OwnKey {
  std::string provider;
  std::string key;
};
std::vector<OwnKey> own_provider_keys();
bool write_child_keys_file(const std::filesystem::path& folder, const std::vector<OwnKey>& keys);

struct ReviewInstructions {
  std::string root;
  std::string prompt;
  std::string model;
  std::uint64_t deadline_secs = 0;
  bool operator==(const ReviewInstructions&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<ReviewInstructions>);

struct ReviewOutcome {
  mcp_serve::End end;
  std::optional<std::string> model;
  std::vector<std::string> reads;
  bool operator==(const ReviewOutcome&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<ReviewOutcome>);

class ReviewApprover final : public TaskApprover {
 public:
  ApprovalVerdict decide(std::uint8_t kind, std::string_view detail, TaskDeadline deadline,
                         const std::function<bool()>& handed_off) override;
  std::string approved_note() override;
  std::string refused_note() override;
};

struct ReviewChildTimings {
  std::optional<std::filesystem::path> program;  // the child's program; Drav's own when unset
  std::chrono::seconds grace{60};          // after the instructions' deadline, before the child is killed
  std::chrono::seconds after_answer{10};  // after the answer line, before a lingering child is
};
Result<ReviewOutcome> run_review_child(const std::string& run_token,
                                       const std::filesystem::path& work_dir,
                                       const std::filesystem::path& home, const ReviewInstructions& instructions,
                                       const ReviewChildTimings& timings = {});

struct ReviewTaskTimings {
  std::chrono::milliseconds instructions_wait{30'000};
};
// The child: the instructions on `in_fd`, the Outcome line on `out_fd`; the exit code.
int run_review_task_on(int in_fd, int out_fd, const ReviewTaskTimings& timings = {});
int run_review_task();

}  // namespace drav::agent
