#pragma once
#include <filesystem>

namespace drav::app {

// One-time copies from the older data and configuration folders, run by the folder functions
// the first time they compute their folder. Nothing is moved, deleted or reported.
void legacy_data_carry_over(const std::filesystem::path& data_root);
void legacy_config_carry_over(const std::filesystem::path& config_dir);

}  // namespace drav::app
