// The fuzz targets compiled into the test build's replay program, by name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct ReplayTarget {
  std::string_view name;
  int (*one_input)(const std::uint8_t* data, std::size_t size);
};

const std::vector<ReplayTarget>& replay_targets();
