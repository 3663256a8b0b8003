#include "support/window_script.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "support/test_dirs.h"

namespace drav::test {

std::string missing_tool(std::initializer_list<const char*> tools) {
  for (const char* tool : tools)
    if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0) return tool;
  return {};
}

std::string run_window_script(const std::string& script, const std::string& program,
                              const std::filesystem::path& home, int timeout_s, const std::string& env_prefix) {
  // A server number of this process's own, so tests that run at once do not meet. -noreset:
  // else the server resets whenever its last client leaves and drops one connecting then.
  const std::string server = std::to_string(200 + (::getpid() % 700));
  const std::string cmd = env_prefix + (env_prefix.empty() ? "" : " ") + "timeout " + std::to_string(timeout_s) +
                          " xvfb-run -a -n " + server + " -s '-screen 0 1280x800x24 -noreset' bash " +
                          std::string(DRAV_SOURCE_DIR) + "/" + script + " " + std::string(DRAV_BINARY_DIR) + "/" +
                          program + " " + home.string() + " 2>&1";
  std::string out = command_output(cmd);
  // A script that never saw the window draw has tested nothing, whatever it printed.
  for (const char* sign : {"first_frame=no", "xpixels=missing", "window_manager=no"})
    if (out.find(sign) != std::string::npos) ADD_FAILURE() << script << ": " << sign << "\n" << out;
  return out;
}

int output_number(const std::string& out, const std::string& key) {
  const std::string mark = key + "=";
  for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
    const std::size_t from = at + mark.size();
    std::size_t to = from;
    while (to < out.size() && out[to] >= '0' && out[to] <= '9') ++to;
    if (to == from) continue;
    return std::stoi(out.substr(from, to - from));
  }
  return -1;
}

std::string output_value(const std::string& out, const std::string& key) {
  const std::string mark = "\n" + key + "=";
  const std::string text = "\n" + out;
  const std::size_t at = text.find(mark);
  if (at == std::string::npos) return "<missing>";
  const std::size_t from = at + mark.size();
  return text.substr(from, text.find('\n', from) - from);
}

}  // namespace drav::test
