/*
 * Finds paths in a line of output by cutting it into quoted or space-separated candidates and
 * keeping those that exist on disk. find_links_in_line makes the candidates, and
 * resolve_link_target places each under the home folder, the block's folder or neither and then
 * looks it up, so a scan can cost one file system call per candidate. The resulting spans are in
 * line order and do not overlap, so link_at_offset can return the first that holds the offset.
 */
#include "block_view/links.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "drav/core/utf8.h"

namespace drav::block_view {

namespace {

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool is_trailing_punct(char c) {
  switch (c) {
    case '!': case '"': case '\'': case ')': case ',': case '.': case ':': case ';':
      return true;
    default:
      return false;
  }
}

// Keeps an unset variable apart from an empty one, a difference home_folder depends on.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// HOME wins whenever it is set as valid text, even when empty (then there is no home).
std::optional<std::string> home_folder(const LinkEnv& env) {
  if (env.home && core::is_valid_utf8(*env.home)) {
    if (env.home->empty()) return std::nullopt;
    return env.home;
  }
  // Reached only when HOME is unset or is not valid UTF-8.
  if (env.userprofile && core::is_valid_utf8(*env.userprofile) && !env.userprofile->empty())
    return env.userprofile;
  return std::nullopt;
}

}  // namespace

LinkEnv LinkEnv::from_process() { return LinkEnv{env_text("HOME"), env_text("USERPROFILE")}; }

bool is_listing_command(std::string_view command) {
  std::size_t b = 0;
  while (b < command.size() && is_space(command[b])) ++b;
  std::size_t e = b;
  while (e < command.size() && !is_space(command[e])) ++e;
  // The whole word must match: "ls -l" counts, while "lsof" and "/bin/ls" do not. A blank command
  // gives an empty word and so false.
  std::string_view word = command.substr(b, e - b);
  for (std::string_view w : {"ls", "ll", "la", "lsd", "dir", "exa", "eza", "tree"})
    if (word == w) return true;
  return false;
}

std::optional<OutputLink> resolve_link_target(std::string_view candidate,
                                              std::string_view block_folder,
                                              const LinkEnv& env) {
  namespace fs = std::filesystem;
  fs::path target;
  if (candidate == "~" || candidate.starts_with("~/")) {
    auto home = home_folder(env);
    if (!home) return std::nullopt;
    target = fs::path(*home);
    // "~" and "~/" are the home folder itself; "~/docs" appends "docs".
    if (candidate.size() > 2) target /= fs::path(std::string(candidate.substr(2)));
  } else if (candidate.starts_with('/') || block_folder.empty()) {
    // With no block folder, a relative candidate is looked up from the process's working
    // directory.
    target = fs::path(std::string(candidate));
  } else {
    target = fs::path(std::string(block_folder)) / fs::path(std::string(candidate));
  }
  struct stat st {};
  // lstat does not follow a symbolic link, so a dangling link is still found and a link to a
  // folder has is_dir false. Any failure, including a denied lookup, means no link.
  if (::lstat(target.c_str(), &st) != 0) return std::nullopt;
  OutputLink link;
  link.path = core::from_utf8_lossy(target.native());
  link.is_dir = S_ISDIR(st.st_mode);
  return link;
}

std::vector<OutputLink> find_links_in_line(std::string_view text, std::string_view block_folder,
                                           bool allow_bare_names, const LinkEnv& env) {
  std::vector<OutputLink> out;
  auto consider = [&](std::string_view cand, std::size_t start, std::size_t end) {
    // Tested before the disk is touched: ordinary words would otherwise each cost a lookup and
    // could match a file by chance.
    if (cand.find('/') == std::string_view::npos && !allow_bare_names) return;
    auto link = resolve_link_target(cand, block_folder, env);
    if (!link) return;
    link->start = start;
    link->end = end;
    out.push_back(std::move(*link));
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    char c = text[pos];
    if (is_space(c)) {
      ++pos;
      continue;
    }
    if (c == '"' || c == '\'') {
      // Quotes allow spaces in a path. For "a b" in quotes at offset 0 the candidate is bytes 1 to
      // 4, but the span is 0 to 5. Without a closing quote the text is handled as a plain word.
      std::size_t close = text.find(c, pos + 1);
      if (close != std::string_view::npos) {
        std::string_view cand = text.substr(pos + 1, close - pos - 1);
        if (!cand.empty()) consider(cand, pos, close + 1);
        pos = close + 1;
        continue;
      }
    }
    std::size_t end = pos;
    while (end < text.size() && !is_space(text[end])) ++end;
    std::size_t tb = pos;
    std::size_t te = end;
    // Moved on before trimming, so a word that is nothing but punctuation cannot stall the loop
    // when it is skipped below.
    pos = end;
    while (te > tb && is_trailing_punct(text[te - 1])) --te;
    while (tb < te && (text[tb] == '"' || text[tb] == '\'')) ++tb;
    if (tb == te) continue;
    consider(text.substr(tb, te - tb), tb, te);
  }
  return out;
}

const OutputLink* link_at_offset(const std::vector<OutputLink>& links, std::size_t offset) {
  // The end is exclusive, so the byte just after a link belongs to none. The pointer returned is
  // into the caller's vector and lasts only as long as its elements stay in place.
  for (const auto& l : links)
    if (l.start <= offset && offset < l.end) return &l;
  return nullptr;
}

std::string link_tooltip(const OutputLink& link) {
  return std::string("Ctrl") + (link.is_dir ? "+Click to open in file manager" : "+Click to open");
}

}  // namespace drav::block_view
