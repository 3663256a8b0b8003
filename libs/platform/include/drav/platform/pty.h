#pragma once
// The pseudo-terminal primitive: open a pty of a size, start a program on its slave side
// as a session leader with the pty as controlling terminal, read, write, resize and wait.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "drav/core/result.h"
#include "drav/platform/command.h"

namespace drav::platform {

struct PtyCommand {
  std::string program;
  std::vector<std::string> args;
  std::optional<std::filesystem::path> cwd;
  // Set on top of Drav's environment, in order; the session secrets are removed before them.
  std::vector<std::pair<std::string, std::string>> env;
};

struct PtyProcess {
  UniqueFd master;
  pid_t pid = -1;
  std::uint64_t start_time = 0;
};

// Opens a pty of rows x cols and starts the command in it. chdir and exec failures in the
// child come back as "failed to start {program}: {system error}".
Result<PtyProcess> spawn_pty(const PtyCommand& cmd, std::uint16_t rows, std::uint16_t cols);

// TIOCSWINSZ on the master.
Status resize_pty(int master_fd, std::uint16_t rows, std::uint16_t cols);

// How the terminal takes typed input, read from the slave's termios through the master;
// nothing when the pty is gone.
struct PtyInputMode {
  bool echo = true;       // ECHO: the terminal shows what is typed
  bool canonical = true;  // ICANON: lines are edited by the terminal, not by the program
};
std::optional<PtyInputMode> pty_input_mode(int master_fd);

// Exit code of a wait status: the exit status, or 128 + signal for a killed child.
int exit_code_from_status(int status);

}  // namespace drav::platform
