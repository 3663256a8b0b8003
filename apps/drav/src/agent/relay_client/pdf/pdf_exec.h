#pragma once
// Running a PDF maker: the headless browser's command line, a runner with a time limit and
// cancellation, the scratch folder, the page's file: URL, moving the result into place.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/result.h"
#include "drav/platform/command.h"

namespace drav::relay {

inline constexpr std::chrono::seconds kPdfRunLimit{25};
inline constexpr std::chrono::milliseconds kPdfPollInterval{60};
inline constexpr std::size_t kStderrTailChars = 800;
// Standard error kept from one maker; the rest is counted and dropped.
inline constexpr std::size_t kStderrKeepBytes = 8u << 20;
// After the child ends, readers get at least this long to reach the pipe's end.
inline constexpr std::chrono::milliseconds kReaderGrace{100};

struct PrintJob {
  std::filesystem::path browser;
  std::filesystem::path scratch_dir;
  std::filesystem::path output_pdf;
  std::filesystem::path page;
  const std::atomic<bool>* cancel = nullptr;
};

struct PrintRunOutcome {
  std::string stderr_text;
  std::optional<std::int32_t> exit_code;
  bool timed_out = false;
  bool cancelled = false;
  std::uint64_t stdout_bytes = 0;  // counted, never kept
};

using PrintRunResult = Result<PrintRunOutcome>;

// The browser's arguments, in order, after the program.
std::vector<std::string> headless_print_args(const PrintJob& job, const std::vector<std::string>& extra);
PrintRunResult run_headless_print(const PrintJob& job, const std::vector<std::string>& extra,
                             std::chrono::milliseconds limit = kPdfRunLimit);

// A maker's command: the environment without the session secrets, an own process group,
// standard input from the null device and both outputs piped.
platform::Command pdf_maker_command(const std::filesystem::path& program);

PrintRunResult run_with_timeout(platform::Command cmd, std::chrono::milliseconds limit, const std::atomic<bool>& cancel);

std::filesystem::path pdf_scratch_dir(const std::optional<std::string>& snap_name);
// A new scratch folder of that name, made by this call alone (mode 0700): a folder someone else
// left under the shared temp folder is never written into.
Result<std::filesystem::path> make_pdf_scratch_dir(const std::optional<std::string>& snap_name);
std::string file_url_for_path(const std::filesystem::path& path);
Status move_pdf_into_place(const std::filesystem::path& from,
                           const std::filesystem::path& to);
std::string stderr_tail(std::string_view text);
std::string safe_file_name(std::string_view name);

// The operating system's wording of an errno value.
std::string io_error_text(int err);

}  // namespace drav::relay
