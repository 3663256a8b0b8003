/*
 * Turns the command line into an exit code. app_main asks dispatch_mode what the first argument
 * means, then prints a text, refuses the mode with code 1 or hands over to run_window; code 2
 * marks a wrong ide call. The modes that answer by themselves return before the start folder is
 * chosen and the sweep thread starts, so only the window mode gets those two steps.
 */
#include "lib.h"

#include <cstdio>

#include "session_secrets.h"
#include "settings/evicted_sweep.h"
#include "startup_cwd.h"

namespace drav::app {

namespace {

constexpr int kIdeProtocolVersion = 2;

// Modes whose owners have not landed yet answer honestly instead of pretending to work.
int not_available(std::string_view word) {
  // A string_view need not end in a null byte, so the precision argument tells fprintf how many
  // bytes to read.
  std::fprintf(stderr, "drav %.*s: not available in this build yet\n", static_cast<int>(word.size()),
               word.data());
  return 1;
}

int run_ide_session(const std::vector<std::string>& rest) {
  // Exactly one argument is accepted, so a further word after serve also gets the usage text and
  // code 2.
  if (rest.size() != 1 || rest[0] != "serve") {
    std::fputs(ide_usage_text().c_str(), stderr);
    return 2;
  }
  return not_available("ide");
}

}  // namespace

std::string_view version() { return DRAV_VERSION; }

std::string help_text() {
  std::string v(version());
  return "drav " + v + " \u2014 agentic terminal\n"
         "\n"
         "USAGE: drav [OPTIONS] [DIR]\n"
         "drav [SUBCOMMAND]\n"
         "\n"
         "OPTIONS:\n"
         "  -p, --path DIR   Open in DIR (same as positional DIR)\n"
         "\n"
         "SUBCOMMANDS:\n"
         "  (none)      Launch the terminal\n"
         "  skill       Skills: list, new, add (import), enable, disable (drav skill help)\n"
         "  prompt      Prompts: list, new, run (drav prompt help)\n"
         "  mcp         MCP servers: list, add, import, enable, disable, serve (drav mcp help)\n"
         "  ide serve   Serve Drav's agent to the VS Code extension\n"
         "  review      Review a pull request, read-only (drav review --help)\n"
         "  --version   Print the version\n"
         "  whatsnew    Show release notes\n"
         "  --help      Show this help\n";
}

std::string whatsnew_text() {
  return "Drav \u2014 an agentic terminal.\n  \u2022 Intro to Blocks: pixel-perfect zero state landing screen";
}

std::string ide_usage_text() {
  return "drav " + std::string(version()) +
         " \u2014 Drav's agent for an editor\n\nUSAGE: drav ide serve        speak Drav's IDE protocol (v" +
         std::to_string(kIdeProtocolVersion) +
         ") on stdin/stdout\n\nThe Drav VS Code extension starts this for you. It uses the account you "
         "are signed in\nwith in the Drav app; sign in there first.\n";
}

bool is_mcp_management_command(const std::string* next) {
  // A null pointer means mcp stood alone, which counts as management; testing it first keeps the
  // dereferences valid.
  return next == nullptr || (*next != "serve" && *next != "task");
}

// Only the first argument is compared, and exactly. Anything unknown, such as -p or a folder,
// means Window, so a folder named review has to be given as ./review.
Mode dispatch_mode(const std::vector<std::string>& args) {
  if (args.empty()) return Mode::Window;
  const auto& a = args[0];
  if (a == "review") return Mode::Review;
  if (a == "-v" || a == "--version") return Mode::Version;
  if (a == "-h" || a == "--help") return Mode::Help;
  if (a == "whatsnew") return Mode::Whatsnew;
  if (a == "mcp") return is_mcp_management_command(args.size() > 1 ? &args[1] : nullptr) ? Mode::McpCli
                                                                                          : Mode::McpServer;
  if (a == "ide") return Mode::Ide;
  if (a == "skill") return Mode::Skill;
  if (a == "prompt") return Mode::Prompt;
  return Mode::Window;
}

int app_main(int argc, char** argv, const WindowRunner& run_window) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // Stepping past begin() of an empty vector is undefined, so without arguments both ends are
  // args.end() and rest is empty.
  std::vector<std::string> rest(args.empty() ? args.end() : args.begin() + 1, args.end());

  // Runs before load_dotenv_file and before the early return for review, so every mode passes
  // through it.
  capture_credential_env();
  Mode mode = dispatch_mode(args);
  if (mode == Mode::Review) return not_available("review");  // no .env, logging or reports
  load_dotenv_file();

  switch (mode) {
    case Mode::Version:
      std::printf("drav %s\n", std::string(version()).c_str());
      return 0;
    case Mode::Help:
      std::fputs(help_text().c_str(), stdout);
      return 0;
    case Mode::Whatsnew:
      std::printf("%s\n", whatsnew_text().c_str());
      return 0;
    case Mode::McpServer:
    case Mode::McpCli:
      return not_available("mcp");
    case Mode::Ide:
      return run_ide_session(rest);
    case Mode::Skill:
      return not_available("skill");
    case Mode::Prompt:
      return not_available("prompt");
    // Review has already returned above; naming it keeps the switch complete over Mode.
    case Mode::Review:
    case Mode::Window:
      break;
  }
  choose_start_folder(args);
  settings::start_evicted_sweep_thread();
  return run_window(args);
}

}  // namespace drav::app
