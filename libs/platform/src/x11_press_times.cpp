#include "drav/platform/x11_press_times.h"

#include <X11/Xlib.h>

// From Xlibint.h, whose macros (min, max, Data) would reach the other files of a batch; the
// wire form of an event is only passed on to Xlib's own converter.
union _xEvent;
extern "C" Bool (*XESetWireToEvent(Display*, int, Bool (*)(Display*, XEvent*, _xEvent*)))(Display*, XEvent*,
                                                                                           _xEvent*);

namespace drav::platform {
namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, _xEvent*);

X11PressTimes* g_press_recorder = nullptr;
WireToEvent g_press_converter = nullptr;

// Xlib turns every event into its host form here as it reads it, in order, before anyone
// takes it from the queue.
Bool record_primary_press(Display* d, XEvent* host, _xEvent* wire) {
  const Bool converted = g_press_converter ? g_press_converter(d, host, wire) : False;
  if (converted && host->type == ButtonPress && host->xbutton.button == Button1 && g_press_recorder)
    g_press_recorder->add(host->xbutton.window, static_cast<std::uint32_t>(host->xbutton.time));
  return converted;
}

}  // namespace

X11PressTimes::X11PressTimes(void* display, std::uint64_t window) : display_(display), window_(window) {
  if (!display_ || g_press_recorder) {
    display_ = nullptr;
    return;
  }
  auto* d = static_cast<Display*>(display_);
  XLockDisplay(d);
  g_press_recorder = this;
  g_press_converter = XESetWireToEvent(d, ButtonPress, record_primary_press);
  XUnlockDisplay(d);
}

X11PressTimes::~X11PressTimes() {
  if (!display_) return;
  auto* d = static_cast<Display*>(display_);
  XLockDisplay(d);
  XESetWireToEvent(d, ButtonPress, g_press_converter);
  g_press_recorder = nullptr;
  XUnlockDisplay(d);
}

void X11PressTimes::add(std::uint64_t window, std::uint32_t time) {
  if (window != window_) return;
  std::lock_guard lock(mutex_);
  times_.push_back(time);
  // Presses the toolkit never took (none should be) must not pile up.
  if (times_.size() > 64) times_.pop_front();
}

std::optional<std::uint32_t> X11PressTimes::take() {
  std::lock_guard lock(mutex_);
  if (times_.empty()) return std::nullopt;
  const std::uint32_t t = times_.front();
  times_.pop_front();
  return t;
}

}  // namespace drav::platform
