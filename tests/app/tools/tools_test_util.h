#pragma once
// Helpers the tools panel's tests share: files, git, and finding a child window by name.
#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "drav/platform/child_commands.h"

namespace drav::tools::test_util {

inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline void git(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  auto out = platform::git_command(dir).args(args).output();
  ASSERT_TRUE(out && out->status.success()) << (out ? out->stderr_text : "");
}

// The window below `w` (itself included) whose name holds `part`.
inline ImGuiWindow* find_window(ImGuiWindow* w, std::string_view part) {
  if (!w) return nullptr;
  if (std::string_view(w->Name).find(part) != std::string_view::npos) return w;
  for (ImGuiWindow* c : w->DC.ChildWindows)
    if (ImGuiWindow* f = find_window(c, part)) return f;
  return nullptr;
}

inline ImGuiWindow* harness_window(std::string_view part) { return find_window(ImGui::FindWindowByName("##harness"), part); }

}  // namespace drav::tools::test_util
