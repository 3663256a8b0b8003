#include "drav/core/shared_text.h"

#include <ostream>

namespace drav::core {

const std::string& SharedText::empty_string() noexcept {
  static const std::string empty;
  return empty;
}

std::string& SharedText::edit() {
  if (!rep_) {
    rep_ = new Rep{};
  } else if (rep_->refs.load(std::memory_order_acquire) != 1) {
    // Others read these bytes: change a copy of them.
    Rep* own = new Rep{rep_->text};
    release();
    rep_ = own;
  }
  return rep_->text;
}

std::ostream& operator<<(std::ostream& os, const SharedText& t) { return os << t.view(); }

}  // namespace drav::core
