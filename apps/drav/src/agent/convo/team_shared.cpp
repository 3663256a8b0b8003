#include "agent/convo/team_shared.h"

#include "drav/core/shared_cell.h"

namespace drav::relay {
namespace {

core::SharedRwCell<std::shared_ptr<const Mirror>>& slot() {
  static core::SharedRwCell<std::shared_ptr<const Mirror>> cell;
  return cell;
}

}  // namespace

std::shared_ptr<const Mirror> team_shared_items() {
  auto guard = slot().read();
  if (guard.was_poisoned()) return nullptr;
  return *guard;
}

void publish_team_shared_items(std::shared_ptr<const Mirror> mirror) {
  // The old snapshot is released outside the lock, by whoever holds its last reference.
  std::shared_ptr<const Mirror> old;
  {
    auto guard = slot().write();
    old = std::exchange(*guard, std::move(mirror));
  }
}

}  // namespace drav::relay
