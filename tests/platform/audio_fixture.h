#pragma once
// Real audio files made by espeak-ng and sox in a temporary home whose ~/.asoundrc sends
// ALSA's default output to the file plugin over the null device: the real output path runs,
// the PCM lands in a file and nothing is audible.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "support/temp_home.h"

namespace drav::test {

inline std::string run_text(const std::string& command) {
  std::string out;
  if (FILE* f = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    ::pclose(f);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

class AudioFiles {
 public:
  // ALSA reads its configuration once per process, so the PCM file lies in a folder of the
  // process, the same for every test of it, rather than in the home.
  explicit AudioFiles(TempHome& home)
      : dir_(home.root()), out_(std::filesystem::temp_directory_path() / ("drav-audio-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(out_);
    std::ofstream(dir_ / ".asoundrc") << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \""
                                      << played().string() << "\"\n  format \"raw\"\n}\n";
    std::fprintf(stderr, "audio goes to ALSA's file plugin over null (%s): nothing is audible\n",
                 played().c_str());
  }
  // hello.wav from espeak-ng, converted by sox to the other formats on demand.
  std::filesystem::path make(const std::string& ext, const std::string& words = "hello world") {
    const auto wav = dir_ / "hello.wav";
    if (!std::filesystem::exists(wav)) {
      const std::string cmd = "espeak-ng -w '" + wav.string() + "' '" + words + "'";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << "espeak-ng is needed (scripts/install-deps)";
    }
    if (ext == "wav") return wav;
    const auto out = dir_ / ("hello." + ext);
    const std::string cmd = "sox '" + wav.string() + "' '" + out.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "sox is needed (scripts/install-deps)";
    return out;
  }
  // A sine tone of that many seconds, made by sox.
  std::filesystem::path tone(double secs) {
    const auto out = dir_ / ("tone-" + std::to_string(int(secs * 1000)) + ".wav");
    const std::string cmd = "sox -n -r 22050 -c 1 -b 16 '" + out.string() + "' synth " + std::to_string(secs) + " sine 440";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "sox is needed (scripts/install-deps)";
    return out;
  }
  static double seconds(const std::filesystem::path& p) { return std::stod(run_text("soxi -D '" + p.string() + "'")); }
  static long samples(const std::filesystem::path& p) { return std::stol(run_text("soxi -s '" + p.string() + "'")); }
  static long channels(const std::filesystem::path& p) { return std::stol(run_text("soxi -c '" + p.string() + "'")); }
  ~AudioFiles() { std::filesystem::remove_all(out_); }
  std::filesystem::path played() const { return out_ / "played.raw"; }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path out_;
};

}  // namespace drav::test
