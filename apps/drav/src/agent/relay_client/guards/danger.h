#pragma once
// Recognises agent shell commands that cannot be undone, from their text alone, and words the
// approval and refusal texts for them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drav::relay {

enum class DangerKind : std::uint8_t {
  RmOutsideWorkspace, ForcePush, ResetHard, GitClean, SqlDrop, Publish, LiveDeploy, PipedScript,
  Superuser, WorldWritable, RawDisk, NoHostKeyCheck, DockerRemoval,
};

struct DangerClass {
  DangerKind kind = DangerKind::Superuser;
  std::string detail;  // the path, the publish/deploy/removal name, or empty
  bool operator==(const DangerClass&) const = default;
};

// "RmOutsideWorkspace".
std::string_view danger_kind_name(DangerKind kind);

std::optional<DangerClass> classify_dangerous_command(std::string_view command,
                                                      const std::optional<std::string>& workspace,
                                                      const std::optional<std::string>& run_folder);
std::string danger_description(const DangerClass& c);
std::string danger_approval_note(std::string_view command, const DangerClass& c);
std::string danger_refusal_unattended(std::string_view tool, std::string_view command, const DangerClass& c);

// A path written with either separator, as components: a drive ("C:") or share prefix, the
// root, then the names. Pure text work; nothing is looked up.
struct LexicalPath {
  std::string prefix;  // "C:", "\\server\share" or empty
  bool rooted = false;
  std::vector<std::string> names;
  bool operator==(const LexicalPath&) const = default;
};
LexicalPath split_lexical_path(std::string_view path);
// The prefix and the root alone, and where the names begin: what a caller that needs no names
// reads without splitting a long path.
struct LexicalHead {
  std::string prefix;
  bool rooted = false;
  std::size_t names_at = 0;
};
LexicalHead lexical_head(std::string_view path);
// Calls `f` with each name of `path` from `from` on, in order (empty names skipped).
template <class F>
void for_each_lexical_name(std::string_view path, std::size_t from, F&& f) {
  auto sep = [](char c) { return c == '/' || c == '\\'; };
  std::size_t i = from;
  while (i < path.size()) {
    while (i < path.size() && sep(path[i])) ++i;
    std::size_t k = i;
    while (k < path.size() && !sep(path[k])) ++k;
    if (k > i) f(path.substr(i, k - i));
    i = k;
  }
}
// `.` dropped; `..` removes a preceding name and stays anywhere else.
LexicalPath normalize_path_lexically(std::string_view path);
// Whether the first components of `path` are all those of `base` (drive letters in either case).
bool lexical_starts_with(const LexicalPath& path, const LexicalPath& base);

// The splitting steps, exposed for their own tests and the fuzzer.
std::vector<std::string_view> split_shell_commands(std::string_view text);
std::vector<std::string> split_shell_words(std::string_view command);

}  // namespace drav::relay
