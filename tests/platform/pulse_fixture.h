#pragma once
// A private PulseAudio server for one test: a null sink "spk" whose monitor is the default
// source, reached by a unix socket in the temporary home's runtime folder. ~/.asoundrc sends
// ALSA's default device to it through the pulse plugin, so our host records what paplay
// plays into the sink, in real time, and plays into the sink itself. Nothing is audible.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "support/temp_home.h"

namespace drav::test {

class PulseServer {
 public:
  explicit PulseServer(TempHome& home) : dir_(home.root() / "pulse") {
    namespace fs = std::filesystem;
    const fs::path runtime = dir_ / "run";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    socket_ = (runtime / "native").string();
    home.set_env("XDG_RUNTIME_DIR", runtime.string());
    home.set_env("PULSE_SERVER", "unix:" + socket_);
    // A client that finds no server must fail rather than start one of its own.
    fs::create_directories(home.root() / ".config" / "pulse");
    std::ofstream(home.root() / ".config" / "pulse" / "client.conf") << "autospawn = no\n";
    std::ofstream(dir_ / "pa.pa") << "load-module module-null-sink sink_name=spk\n"
                                  << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket_
                                  << "\n"
                                  << "set-default-sink spk\nset-default-source spk.monitor\n";
    std::ofstream(home.root() / ".asoundrc") << "pcm.!default {\n  type pulse\n  server \"unix:" << socket_
                                             << "\"\n}\nctl.!default {\n  type pulse\n  server \"unix:" << socket_
                                             << "\"\n}\n";
    const std::string log = (dir_ / "pulseaudio.log").string();
    const std::string script = (dir_ / "pa.pa").string();
    std::string program;
    if (const char* path = std::getenv("PATH"))
      for (std::string_view rest = path; !rest.empty();) {
        const auto colon = rest.find(':');
        const std::string candidate = std::string(rest.substr(0, colon)) + "/pulseaudio";
        if (::access(candidate.c_str(), X_OK) == 0) {
          program = candidate;
          break;
        }
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
      }
    if (program.empty()) {
      ADD_FAILURE() << "pulseaudio is not installed (scripts/install-deps installs it)";
      return;
    }
    std::string a[] = {"pulseaudio", "-n", "-F", script, "--daemonize=no", "--exit-idle-time=-1",
                       "--use-pid-file=no", "--disable-shm=yes"};
    char* argv[] = {a[0].data(), a[1].data(), a[2].data(), a[3].data(), a[4].data(),
                    a[5].data(), a[6].data(), a[7].data(), nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
      // The server never outlives a test program that dies before its destructor runs.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int in = ::open("/dev/null", O_RDONLY);
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || out < 0) ::_exit(126);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execv(program.c_str(), argv);
      ::_exit(127);
    }
    if (pid_ < 0) {
      ADD_FAILURE() << "could not start pulseaudio: " << std::strerror(errno);
      return;
    }
    const std::string probe = "pactl --server='unix:" + socket_ + "' info >/dev/null 2>&1";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        ADD_FAILURE() << "pulseaudio ended at start (pulseaudio and pulseaudio-utils are needed: "
                      << "scripts/install-deps): " << log_text();
        return;
      }
      if (std::system(probe.c_str()) == 0) {
        ready_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "pulseaudio never answered pactl (pulseaudio-utils: scripts/install-deps) on " << socket_ << ": "
                  << log_text();
  }
  ~PulseServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  bool ready() const { return ready_; }
  // Plays the file into the sink with paplay and returns when it has been played.
  bool play(const std::filesystem::path& file) const {
    return std::system(("paplay -d spk '" + file.string() + "'").c_str()) == 0;
  }
  // A suspended sink, and so its monitor, delivers nothing at all until it is resumed.
  bool suspend_sink(bool on) const {
    return std::system(("pactl suspend-sink spk " + std::string(on ? "1" : "0")).c_str()) == 0;
  }
  std::string log_text() const {
    std::ifstream in(dir_ / "pulseaudio.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::filesystem::path dir_;
  std::string socket_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace drav::test
