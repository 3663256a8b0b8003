#pragma once
// The review's findings read from the model's answer, located in the exported tree, and the two
// reports made of them: review.json for programs and review.md for the pull request. Secret
// values are masked in every text that is written.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/json/value_fwd.h"
#include "pr_review/diff.h"

namespace drav::pr_review {

enum class FindingSeverity : std::uint8_t { high = 0, medium = 1, low = 2 };
enum class FindingLocation : std::uint8_t { in_diff = 0, in_changed_file = 1, in_tree = 2, unverified = 3 };
std::string_view severity_text(FindingSeverity s);
std::string_view location_text(FindingLocation l);

struct ReviewFinding {
  std::string file;
  std::uint64_t line = 0;
  FindingSeverity severity = FindingSeverity::low;
  std::string title;
  std::string body;
  FindingLocation located = FindingLocation::unverified;

  static std::optional<ReviewFinding> deserialize(const json::Value& v);
  json::Value serialize() const;
};

struct ReviewAnswer {
  std::string summary;
  std::vector<ReviewFinding> findings;
  bool structured = false;
};

inline constexpr std::size_t kTitleChars = 200;
inline constexpr std::size_t kBodyChars = 2000;
inline constexpr std::size_t kSummaryChars = 3000;
inline constexpr std::size_t kKeptFindings = 50;

ReviewAnswer parse_review_answer(std::string_view answer);
std::string normalize_finding_path(std::string_view path);
std::string cap_text(std::string_view text, std::size_t limit_chars);
FindingLocation locate_finding(std::string_view path, std::uint64_t line, const std::vector<DiffFile>& files,
                               const std::filesystem::path& tree);
std::vector<ReviewFinding> prepare_findings(std::vector<ReviewFinding> findings, const std::vector<DiffFile>& files,
                                            const std::filesystem::path& tree);

// The variables whose values a report must never show, in the order they are masked.
const std::vector<std::string_view>& secret_variable_names();
std::vector<std::string> collect_secret_values(const std::vector<std::string_view>& names);
std::string redact_secret_text(std::string_view text, const std::vector<std::string>& secrets);

struct ReviewFileStat {
  std::string path;
  std::string reason;
  std::uint64_t adds = 0;
  std::uint64_t dels = 0;
};

struct ReviewReportMeta {
  std::string head;
  std::string base;
  std::vector<DroppedFile> dropped;
  std::uint64_t files_shown = 0;
  std::optional<std::string> model;
  std::uint64_t tool_calls = 0;
  std::uint64_t seconds = 0;
};

struct ReviewReport {
  std::string summary;
  bool structured = false;
  std::vector<ReviewFinding> findings;
  std::uint64_t findings_not_kept = 0;
  std::string head;
  std::string base;
  std::uint64_t files_changed = 0;
  std::uint64_t files_shown = 0;
  std::vector<ReviewFileStat> dropped;
  std::optional<std::string> model;
  std::uint64_t tool_calls = 0;
  std::uint64_t seconds = 0;

  json::Value serialize() const;
};

ReviewReport build_review_report(const ReviewAnswer& answer, const std::vector<DiffFile>& files,
                                 const std::filesystem::path& tree, const ReviewReportMeta& meta);
// The finished review.json's value: the report inside {version, status, report}.
json::Value review_envelope(const ReviewReport& report);
std::string render_review_markdown(const ReviewReport& report, const std::optional<std::string>& blob_url);
std::string sanitize_markdown(std::string_view text);

}  // namespace drav::pr_review
