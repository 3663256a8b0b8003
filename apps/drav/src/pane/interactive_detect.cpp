/*
 * Judges from the text of a command line whether it should run as a live session, without running
 * or looking up anything. The line is split at blanks, leading assignments and wrappers are
 * skipped, and the base name of the next word is compared with the agents, gh, ssh and the
 * full-screen programs in that order. For ssh the remaining words are sorted into user, host and
 * arguments. Quotes and pipes have no special meaning here.
 */
#include "pane/interactive_detect.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace drav::pane {
namespace {

std::vector<std::string> split_words(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    std::size_t start = i;
    while (i < s.size() && !(s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    if (i > start) out.emplace_back(s.substr(start, i - start));
  }
  return out;
}

bool is_assignment(std::string_view w) {
  auto eq = w.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  auto first = static_cast<unsigned char>(w[0]);
  // Digits are allowed after the first character only: FOO_1=x is an assignment, 1FOO=x is not.
  if (!(std::isalpha(first) || w[0] == '_')) return false;
  return std::all_of(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(eq), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// ssh options that take a value in the next word.
bool ssh_option_takes_value(std::string_view w) {
  // Only a bare letter option such as -p takes the next word; -p22 carries its value itself.
  if (w.size() != 2 || w[0] != '-') return false;
  return std::string_view("BbcDEeFIiJLlmOoPpQRSWw").find(w[1]) != std::string_view::npos;
}

// The first word that is no option or option value is the destination: `-p 2222 bob@box uptime`
// gives user bob, host box and arguments -p, 2222, uptime. Without one the host stays empty.
RemoteKind parse_ssh(const std::vector<std::string>& words, std::size_t from) {
  RemoteKind r;
  bool have_dest = false;
  for (std::size_t i = from; i < words.size(); ++i) {
    const auto& w = words[i];
    if (!have_dest && !w.empty() && w[0] == '-') {
      r.ssh_args.push_back(w);
      if (ssh_option_takes_value(w) && i + 1 < words.size()) r.ssh_args.push_back(words[++i]);
      continue;
    }
    if (!have_dest) {
      have_dest = true;
      auto at = w.rfind('@');
      if (at == std::string::npos) {
        r.host = w;
      } else {
        r.user = w.substr(0, at);
        r.host = w.substr(at + 1);
      }
      continue;
    }
    r.ssh_args.push_back(w);
  }
  return r;
}

}  // namespace

std::optional<SessionKind> detect_interactive_program(std::string_view command) {
  auto words = split_words(command);
  std::size_t i = 0;
  while (i < words.size() &&
         (is_assignment(words[i]) || words[i] == "env" || words[i] == "sudo" || words[i] == "command"))
    ++i;
  if (i >= words.size()) return std::nullopt;
  std::string_view prog = words[i];
  // Lets /usr/bin/vim match as vim.
  if (auto slash = prog.rfind('/'); slash != std::string_view::npos) prog = prog.substr(slash + 1);

  static constexpr std::array<std::pair<std::string_view, CliAgent>, 7> kAgents{{
      {"codex", CliAgent::Codex},
      {"claude", CliAgent::ClaudeCode},
      {"opencode", CliAgent::OpenCode},
      {"copilot", CliAgent::Copilot},
      {"amp", CliAgent::Amp},
      {"droid", CliAgent::Droid},
      {"gemini", CliAgent::Gemini},
  }};
  for (const auto& [name, agent] : kAgents)
    if (prog == name) return SessionKind{AgentKind{agent}};
  // Plain gh stays an ordinary command; the text copilot may stand anywhere in the line.
  if (prog == "gh" && command.find("copilot") != std::string_view::npos)
    return SessionKind{AgentKind{CliAgent::Copilot}};
  if (prog == "ssh") return SessionKind{parse_ssh(words, i + 1)};
  static constexpr std::array<std::string_view, 16> kPrograms{
      "vi",   "vim",  "nvim", "nano",   "emacs",   "less",       "more", "man",
      "top",  "htop", "btop", "tmux",   "ranger",  "lazygit",    "lazydocker", "k9s"};
  if (std::find(kPrograms.begin(), kPrograms.end(), prog) != kPrograms.end()) return SessionKind::program();
  return std::nullopt;
}

}  // namespace drav::pane
