// Runs one command through a pane's real command road and run loop and prints the finished
// block as JSON:  pane-run [--width PT] [--char PT] [--shell PATH] [--cwd DIR] -- COMMAND
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "drav/core/json/value.h"
#include "pane/pane.h"
#include "pane/run_command.h"
#include "pane/runloop.h"

namespace {

// Stands in for the window. Repaint requests can be dropped because the loop in main polls the
// pane on a fixed beat, whether or not one was asked for.
struct ToolUi : drav::pane::PaneUi {
  float char_width = 9.0f;
  float terminal_char_width() const override { return char_width; }
  void request_repaint() override {}
  void request_repaint_after(std::chrono::milliseconds) override {}
};

int usage() {
  std::fprintf(stderr, "usage: pane-run [--width PT] [--char PT] [--shell PATH] [--cwd DIR] -- COMMAND\n");
  return 2;
}

const char* state_name(drav::shell::BlockState s) {
  switch (s) {
    case drav::shell::BlockState::Running: return "Running";
    case drav::shell::BlockState::Succeeded: return "Succeeded";
    case drav::shell::BlockState::Failed: return "Failed";
  }
  return "Running";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace drav;
  ToolUi ui;
  pane::Pane p;
  p.output_width = 4000;
  // With the error code, a current folder that cannot be read leaves an empty path instead of
  // throwing.
  std::error_code ec;
  p.cwd = std::filesystem::current_path(ec);
  std::string command;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Taking a value also advances i past it, so each call consumes one argument; null means the
    // option was the last one.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--") {
      // Everything after "--" is joined with single spaces: "-- echo a b" runs "echo a b". Quotes
      // the calling shell removed are not put back.
      for (int j = i + 1; j < argc; ++j) command += (command.empty() ? "" : " ") + std::string(argv[j]);
      break;
    }
    const char* v = value();
    if (!v) return usage();
    if (a == "--width") {
      p.output_width = std::strtof(v, nullptr);
    } else if (a == "--char") {
      ui.char_width = std::strtof(v, nullptr);
    } else if (a == "--shell") {
      ::setenv("SHELL", v, 1);
    } else if (a == "--cwd") {
      p.cwd = v;
    } else {
      return usage();
    }
  }
  if (command.empty()) return usage();

  pane::run_pane_command(p, command, command, ui);
  pane::PaneFrame frame{ui};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // The run lasts while either a session or an interactive program is attached. After 120 seconds
  // the loop gives up, and the block is printed in whatever state it has, possibly "Running".
  while ((p.session || p.interactive) && std::chrono::steady_clock::now() < deadline) {
    pane::poll_pane(frame, p);
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  if (p.blocks.empty()) return 1;
  const auto& b = p.blocks.back();
  json::Value out = json::Value::object();
  out["id"] = b.id;
  out["command"] = b.command;
  out["cwd"] = b.cwd;
  out["output"] = b.output;
  out["state"] = state_name(b.state);
  out["exit_code"] = b.exit_code ? json::Value(*b.exit_code) : json::Value(nullptr);
  // Read from the pane after the loop, whereas "cwd" above is what the block itself recorded, so
  // the two can differ.
  out["final_cwd"] = p.cwd.string();
  json::Value lines = json::Value::array();
  for (const auto& line : shell::ansi_to_lines(b.output)) {
    json::Value spans = json::Value::array();
    for (const auto& s : line.spans) {
      json::Value span = json::Value::object();
      span["text"] = s.text;
      span["bold"] = s.bold;
      // A span with its own colour gives [r, g, b], such as [255, 0, 0]; one without gives null.
      span["fg"] = s.fg ? json::Value::array({s.fg->r, s.fg->g, s.fg->b}) : json::Value(nullptr);
      spans.push_back(std::move(span));
    }
    lines.push_back(json::Value::object({{"text", line.text}, {"spans", std::move(spans)}}));
  }
  out["lines"] = std::move(lines);
  std::printf("%s\n", json::write_value_text(out, true).c_str());
  return 0;
}
