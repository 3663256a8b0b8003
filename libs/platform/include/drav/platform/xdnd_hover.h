#pragma once
// Files dragged over the window. The toolkit delivers drops but says nothing while a drag
// hovers, so this looks at the drag messages already queued on the window's X connection
// (never taking them: the toolkit still handles the drop) and counts the offered files by
// reading the drag selection as text/uri-list on a connection of its own, off the GUI thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace drav::platform {

class XdndHover {
 public:
  XdndHover();
  ~XdndHover();
  XdndHover(const XdndHover&) = delete;
  XdndHover& operator=(const XdndHover&) = delete;

  // Called after a count arrives from the reader thread (wakes the window's wait).
  void set_wake(std::function<void()> wake);

  // Looks at the queued events of `display` (an X Display*); call it in the wait gap,
  // before the toolkit reads its events.
  void peek(void* display);

  // Files offered by the drag over the window; 0 when nothing hovers or not yet counted.
  int hovered_files() const;

  // Facts of the drag messages, for callers without a queue (tests).
  void on_enter(const std::string& display_name, unsigned long source);
  void on_position(const std::string& display_name, unsigned long source, unsigned long timestamp);
  void on_leave_or_drop();

 private:
  void start_count(const std::string& display_name, unsigned long timestamp);

  struct Shared {
    std::mutex lock;
    std::function<void()> wake;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::shared_ptr<std::atomic<int>> count_ = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<std::uint64_t>> generation_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  unsigned long source_ = 0;  // the drag's source window; 0 when none
  void* atoms_display_ = nullptr;
  unsigned long atoms_[4] = {0, 0, 0, 0};  // enter, position, leave, drop
};

}  // namespace drav::platform
