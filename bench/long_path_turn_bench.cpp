// Every path-taking tool asked for a path of five million parts through one real relay turn
// (turn-cli against the loopback fake relay): the time to its answer and the answer's size
// (bench/long_path_turn.py).
#include <sys/wait.h>

#include <cstdlib>
#include <string>

int main() {
  const std::string cmd = "/usr/bin/python3 '" + std::string(DRAV_SOURCE_DIR) + "/bench/long_path_turn.py' '" +
                          std::string(DRAV_TURN_CLI) + "' '" + std::string(DRAV_SOURCE_DIR) + "'";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) && WEXITSTATUS(rc) == 0 ? 0 : 1;
}
