// timed-presses WINDOW OFFSET_MS...: sends the window one click of the primary button for each
// offset, all at once, each stamped with the server's time now plus its offset. The clicks land
// where the pointer is; their stamps, not when they arrive, say how far apart they are.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

// The server's time now: the stamp of a property change on a window of our own.
Time server_time(Display* d) {
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, w, PropertyChangeMask);
  const Atom prop = XInternAtom(d, "DRAV_TIMED_PRESSES", False);
  XChangeProperty(d, w, prop, XA_STRING, 8, PropModeReplace, nullptr, 0);
  XEvent ev;
  do XNextEvent(d, &ev);
  while (ev.type != PropertyNotify);
  XDestroyWindow(d, w);
  return ev.xproperty.time;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: timed-presses WINDOW OFFSET_MS...\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "timed-presses: no display\n");
    return 1;
  }
  const Window target = Window(std::strtoul(argv[1], nullptr, 0));
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(d, target, &root, &child, &rx, &ry, &wx, &wy, &mask);
  const Time base = server_time(d);
  for (int i = 2; i < argc; ++i) {
    const Time at = base + Time(std::strtoul(argv[i], nullptr, 10));
    for (const int type : {ButtonPress, ButtonRelease}) {
      XEvent ev{};
      ev.xbutton.type = type;
      ev.xbutton.display = d;
      ev.xbutton.window = target;
      ev.xbutton.root = root;
      ev.xbutton.time = at;
      ev.xbutton.x = wx;
      ev.xbutton.y = wy;
      ev.xbutton.x_root = rx;
      ev.xbutton.y_root = ry;
      ev.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
      ev.xbutton.button = Button1;
      ev.xbutton.same_screen = True;
      XSendEvent(d, target, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &ev);
    }
  }
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}
