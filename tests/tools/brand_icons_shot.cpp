// The "brand-icons" scene: the thirteen built-in brand marks drawn from their textures, as the
// agent's screens draw them, with a mark inside each shape (off its letter) for the check.
#include <imgui.h>

#include <array>
#include <cstdint>

#include "agent/media/icons.h"
#include "ui_shot.h"

namespace {

constexpr std::array<const char*, 13> kBrands = {"claude", "openai", "gemini", "deepseek", "meta",   "kimi",  "qwen",
                                                  "grok",   "zhipu",  "minimax", "nvidia",  "github", "vercel"};

void brand_icons(drav::shot::ShotContext& ctx) {
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  dl->AddRectFilled(ImVec2(0, 0), size, IM_COL32(0x40, 0x40, 0x40, 0xff));
  constexpr float kSide = 96.0f, kGap = 24.0f;
  for (std::size_t i = 0; i < kBrands.size(); ++i) {
    const float x = kGap + float(i % 7) * (kSide + kGap);
    const float y = kGap + float(i / 7) * (kSide + kGap);
    if (auto tex = drav::agent::load_agent_icons(kBrands[i]))
      dl->AddImage(ImTextureID(std::intptr_t(*tex)), ImVec2(x, y), ImVec2(x + kSide, y + kSide));
    ctx.mark(std::string(kBrands[i]), x + kSide / 2, y + kSide * 0.13f);
  }
  ctx.mark("outside", 5, 5);
}

}  // namespace

int main(int argc, char** argv) {
  drav::shot::register_scene("brand-icons", brand_icons);
  return drav::shot::shot_main(argc, argv, "brand-icons-shot");
}
