#pragma once
// Judging one text in one language: JSON, JSON with comments, TOML and YAML in process;
// Python and JavaScript by the installed python3 and node, read back into a line, a column
// and a one-line message. Every way a run can fail is "no verdict", never a false alarm.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drav::relay {

enum class SyntaxLang : std::uint8_t { JsModule, JsCommonJs, JavaScript, Json, Jsonc, Toml, Yaml, Python, Bash };

std::string_view syntax_display_name(SyntaxLang lang);
std::string_view syntax_log_name(SyntaxLang lang);

struct SyntaxVerdict {
  enum class Kind : std::uint8_t { Failed, Ok, NoVerdict };
  Kind kind = Kind::NoVerdict;
  std::uint32_t line = 0;               // 0: none given
  std::optional<std::uint32_t> column;  // never 0
  std::string message;                  // at most 200 characters

  static SyntaxVerdict ok() { return {Kind::Ok, 0, std::nullopt, {}}; }
  static SyntaxVerdict none() { return {}; }
  static SyntaxVerdict failed(std::uint32_t line, std::optional<std::uint32_t> column, std::string message);
  bool operator==(const SyntaxVerdict&) const = default;
};

using SyntaxDeadline = std::chrono::steady_clock::time_point;

// What a checker child left: its exit code (none when it did not exit normally) and the
// first 64 KiB of each stream, decoded as UTF-8 with bad sequences replaced.
struct CheckerAnswer {
  std::optional<int> exit_code;
  std::string out;
  std::string err;
};
using CheckerReader = std::function<SyntaxVerdict(const CheckerAnswer&)>;

inline constexpr std::size_t kCheckerStreamKeep = 65'536;
inline constexpr std::chrono::milliseconds kCheckerPoll{2};
inline constexpr std::chrono::milliseconds kCheckerReaderWait{100};

SyntaxVerdict syntax_checker_run(SyntaxLang lang, std::string_view text, SyntaxDeadline deadline);
SyntaxVerdict check_json_text(std::string_view text);
// Comments and trailing commas turned into spaces, every byte position and line break kept.
std::string blank_jsonc(std::string_view text);
SyntaxVerdict run_syntax_checker(SyntaxLang lang, const std::string& program, const std::vector<std::string>& args,
                                 std::string_view text, SyntaxDeadline deadline, const CheckerReader& reader);
SyntaxVerdict run_node_as_module(std::string_view text, SyntaxDeadline deadline);
SyntaxVerdict parse_python_check(const CheckerAnswer& answer);
SyntaxVerdict parse_node_check(const CheckerAnswer& answer);
std::string one_line_message(std::string_view text);
std::string strip_error_location(std::string_view text);

// The program python3 runs after "-c".
extern const char* const kPythonCheckProgram;

}  // namespace drav::relay
