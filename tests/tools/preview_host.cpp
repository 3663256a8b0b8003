// Runs one live preview session of an address, woken as the Preview tab wakes it, until it is
// killed; for the tests that kill it. Once the first picture has come it writes "frame" to the
// file given (through a temporary name, so a reader never sees half of it).
// Usage: preview-host URL READY_FILE
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "live_preview/mod.h"

int main(int argc, char** argv) {
  namespace lp = drav::live_preview;
  if (argc != 3) {
    std::fprintf(stderr, "usage: preview-host URL READY_FILE\n");
    return 2;
  }
  const std::filesystem::path ready = argv[2];
  lp::LivePreview live = lp::spawn_live_preview_thread({}, argv[1], lp::PreviewSize{400, 300, 1.0f});
  bool told = false;
  for (;;) {
    live.wake();
    for (auto& e : lp::poll_live_preview(live)) {
      if (std::holds_alternative<lp::event::Frame>(e) && !told) {
        const auto tmp = ready.string() + ".tmp";
        std::ofstream(tmp) << "frame\n";
        std::filesystem::rename(tmp, ready);
        told = true;
      } else if (auto* c = std::get_if<lp::event::CouldNotStart>(&e)) {
        std::fprintf(stderr, "%s\n", c->message.c_str());
        return 1;
      } else if (auto* s = std::get_if<lp::event::Stopped>(&e)) {
        std::fprintf(stderr, "%s\n", s->message.c_str());
        return 1;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
}
