#pragma once
// A wake one thread raises and another polls beside its other descriptors (an eventfd): any
// number of raises between two drains read as one.
#include "drav/core/result.h"
#include "drav/platform/command.h"

namespace drav::platform {

class WakeFd {
 public:
  static Result<WakeFd> open();
  // Any thread; never blocks.
  void raise() const;
  // Whether it was raised since the last drain; clears it.
  bool drain() const;
  // For poll(2), readable while raised.
  int fd() const { return fd_.get(); }

 private:
  explicit WakeFd(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace drav::platform
