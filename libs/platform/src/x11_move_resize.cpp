/*
 * Hands a window move or resize over to the window manager through the _NET_WM_MOVERESIZE message,
 * and reads a window's minimum size from its hints. send_wm_move_resize first checks that the
 * manager lists the message as supported and returns false if not, so the caller can tell that
 * nothing was sent.
 */
#include "drav/platform/x11_move_resize.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace drav::platform {

bool wm_supports_move_resize(void* display) {
  auto* d = static_cast<Display*>(display);
  if (!d) return false;
  // With True, XInternAtom creates nothing and gives None for a name no client has used, which
  // already means no support.
  const Atom supported = XInternAtom(d, "_NET_SUPPORTED", True);
  const Atom moveresize = XInternAtom(d, "_NET_WM_MOVERESIZE", True);
  if (supported == None || moveresize == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(d, DefaultRootWindow(d), supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 32) {
    // Xlib returns 32-bit items as longs, which is what Atom is, so the cast holds on 64-bit
    // systems too.
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == moveresize;
  }
  if (data) XFree(data);
  return found;
}

bool send_wm_move_resize(void* display, std::uint64_t window, int root_x, int root_y, WmMoveResize direction) {
  auto* d = static_cast<Display*>(display);
  if (!d || !wm_supports_move_resize(display)) return false;
  // The button press left this client with the pointer grab; the window manager cannot take the
  // pointer until it is released.
  XUngrabPointer(d, CurrentTime);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = static_cast<Window>(window);
  ev.xclient.message_type = XInternAtom(d, "_NET_WM_MOVERESIZE", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = root_x;
  ev.xclient.data.l[1] = root_y;
  ev.xclient.data.l[2] = static_cast<int>(direction);
  ev.xclient.data.l[3] = Button1;
  ev.xclient.data.l[4] = 1;  // from a normal application
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(d);
  return true;
}

WindowMinSize window_min_size(void* display, std::uint64_t window) {
  auto* d = static_cast<Display*>(display);
  WindowMinSize out;
  if (!d || !window) return out;
  XSizeHints hints{};
  long supplied = 0;
  // min_width and min_height mean something only when PMinSize is set; otherwise the default
  // result is returned.
  if (XGetWMNormalHints(d, static_cast<Window>(window), &hints, &supplied) && (hints.flags & PMinSize)) {
    out.width = hints.min_width;
    out.height = hints.min_height;
  }
  return out;
}

}  // namespace drav::platform
