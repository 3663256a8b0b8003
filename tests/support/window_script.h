#pragma once
// Real-window tests: a bash script drives a program under its own Xvfb screen and prints
// key=value lines that the test reads.
#include <filesystem>
#include <initializer_list>
#include <string>

#include "support/x_session.h"  // command_output

namespace drav::test {

// The first of the tools that is not on PATH, or "" when all are there.
std::string missing_tool(std::initializer_list<const char*> tools);

// `bash SCRIPT PROGRAM HOME` on a 1280x800 Xvfb screen of its own, stopped after timeout_s.
// SCRIPT is under the source tree, PROGRAM under the build tree; env_prefix goes before it all.
std::string run_window_script(const std::string& script, const std::string& program,
                              const std::filesystem::path& home, int timeout_s,
                              const std::string& env_prefix = "");

// The number after "key=" in a script's output, or -1 when it is not there.
int output_number(const std::string& out, const std::string& key);
// The rest of the line after "key=" where a line starts with it, or "<missing>".
std::string output_value(const std::string& out, const std::string& key);

}  // namespace drav::test
