#pragma once
// A pending settled-rule gesture for the transcript's tests.
#include <optional>
#include <string>
#include <utility>

#include "agent/state/pane_state.h"

namespace drav::agent {

inline SettledGesture gesture(std::optional<std::string> first, std::string key, std::string text) {
  SettledGesture g;
  g.first = std::move(first);
  g.key = std::move(key);
  g.text = std::move(text);
  return g;
}

}  // namespace drav::agent
