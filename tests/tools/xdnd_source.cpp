// xdnd-source --window ID [--hover-until FILE] [--timeout SECONDS] PATH...
// A drag source speaking XDND as file managers do: it offers the paths as text/uri-list,
// hovers over the middle of the window (sending positions) until FILE exists, then drops
// and waits for the window to say it finished. Prints "status accepted" once the window
// accepts the drag and "finished" at the end; exits 1 on a timeout.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Plays the source side of an XDND drag against one window. It reads the protocol version from the
// window's property, takes the drag selection, announces the drag, and then loops: positions go
// out on a timer until the drop, while incoming events are drained and answered. The window
// fetches the paths itself through a selection request, so the loop has to keep serving requests
// after the drop, up to the finished message or the deadline. Messages and replies all travel over
// one display connection, on a single thread.
struct Atoms {
  Atom aware, enter, position, status, leave, drop, finished, selection, uri_list, targets, action_copy;
};

std::string file_uri(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Format 32 means five items that Xlib holds as longs, even where a long has 64 bits. The flush
// matters because Xlib would otherwise keep the message in its output buffer.
void send_message(Display* d, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = target;
  ev.xclient.message_type = type;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = l0;
  ev.xclient.data.l[1] = l1;
  ev.xclient.data.l[2] = l2;
  ev.xclient.data.l[3] = l3;
  ev.xclient.data.l[4] = l4;
  XSendEvent(d, target, False, NoEventMask, &ev);
  XFlush(d);
}

// Stores the data on the requestor's window first and notifies afterwards, so the property is
// there when the requestor looks. An unknown target gets a notice too, with property None as the
// refusal, so the requestor is not left waiting.
void answer_request(Display* d, const Atoms& a, const XSelectionRequestEvent& req, const std::string& list) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = req.requestor;
  reply.xselection.selection = req.selection;
  reply.xselection.target = req.target;
  reply.xselection.time = req.time;
  // Old requestors may name no property; by convention the target atom then serves as its name.
  reply.xselection.property = req.property != None ? req.property : req.target;
  if (req.target == a.uri_list) {
    XChangeProperty(d, req.requestor, reply.xselection.property, a.uri_list, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
  } else if (req.target == a.targets) {
    Atom offered[2] = {a.targets, a.uri_list};
    // Format 32 data is passed as an array of longs, which is what Atom is, so the array needs no
    // conversion.
    XChangeProperty(d, req.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(offered), 2);
  } else {
    reply.xselection.property = None;
  }
  XSendEvent(d, req.requestor, False, NoEventMask, &reply);
  XFlush(d);
}

}  // namespace

int main(int argc, char** argv) {
  Window target = 0;
  std::string until;
  int timeout_s = 60;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Base 0 accepts both decimal and 0x-prefixed window ids.
    if (arg == "--window" && i + 1 < argc) target = Window(std::strtoul(argv[++i], nullptr, 0));
    else if (arg == "--hover-until" && i + 1 < argc) until = argv[++i];
    else if (arg == "--timeout" && i + 1 < argc) timeout_s = std::atoi(argv[++i]);
    else paths.push_back(arg);
  }
  if (!target || paths.empty()) {
    std::fprintf(stderr, "usage: xdnd-source --window ID [--hover-until FILE] [--timeout S] PATH...\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "xdnd-source: no display\n");
    return 1;
  }
  // The values fill the struct by position, so this order must match the order in which Atoms
  // declares its fields.
  Atoms a{XInternAtom(d, "XdndAware", False),     XInternAtom(d, "XdndEnter", False),
          XInternAtom(d, "XdndPosition", False),  XInternAtom(d, "XdndStatus", False),
          XInternAtom(d, "XdndLeave", False),     XInternAtom(d, "XdndDrop", False),
          XInternAtom(d, "XdndFinished", False),  XInternAtom(d, "XdndSelection", False),
          XInternAtom(d, "text/uri-list", False), XInternAtom(d, "TARGETS", False),
          XInternAtom(d, "XdndActionCopy", False)};
  std::string list;
  // Each entry ends in CR LF, the last one included, as the uri-list format asks.
  for (const std::string& p : paths) list += file_uri(p) + "\r\n";

  // The protocol version the window speaks.
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long version = 0;
  // The property is typed as an atom but its value is the version number. If it is missing or
  // holds no item, version stays 0 and the window is turned down below.
  if (XGetWindowProperty(d, target, a.aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      data && count == 1)
    version = long(*reinterpret_cast<Atom*>(data));
  if (data) XFree(data);
  if (version < 2) {
    std::fprintf(stderr, "xdnd-source: window 0x%lx is not XdndAware\n", target);
    return 1;
  }
  // Both sides must use the lower of their versions; this source goes up to 5.
  if (version > 5) version = 5;

  // This window is never mapped. It exists to own the selection and to be the address for replies,
  // which reach this client because it created the window.
  const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, a.selection, source, CurrentTime);
  XWindowAttributes wa{};
  XGetWindowAttributes(d, target, &wa);
  int root_x = 0, root_y = 0;
  Window child = 0;
  // XDND positions are in root coordinates, so the middle of the window is translated once, before
  // the loop. A window that moves later is not followed.
  XTranslateCoordinates(d, target, DefaultRootWindow(d), wa.width / 2, wa.height / 2, &root_x, &root_y, &child);

  // The version sits in the top byte, so 5 gives 0x05000000. The clear lowest bit says that the
  // types fit in the message itself, here a single one.
  send_message(d, target, a.enter, long(source), version << 24, long(a.uri_list), 0, 0);
  const auto deadline = Clock::now() + std::chrono::seconds(timeout_s);
  auto next_position = Clock::now();
  bool accepted = false, dropped = false;
  int wiggle = 0;
  while (Clock::now() < deadline) {
    if (!dropped && Clock::now() >= next_position) {
      if (!until.empty() && ::access(until.c_str(), F_OK) == 0) {
        send_message(d, target, a.drop, long(source), 0, CurrentTime, 0, 0);
        dropped = true;
      } else {
        // A hand never holds still; each position is a pixel apart.
        const long xy = (long(root_x + (wiggle++ % 2)) << 16) | long(root_y);
        // The packed point has x in the upper 16 bits and y in the lower: (300, 200) becomes 300 *
        // 65536 + 200 = 19661000.
        send_message(d, target, a.position, long(source), 0, xy, CurrentTime, long(a.action_copy));
        next_position = Clock::now() + std::chrono::milliseconds(150);
      }
    }
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == SelectionRequest) {
        answer_request(d, a, ev.xselectionrequest, list);
      } else if (ev.type == ClientMessage && ev.xclient.message_type == a.status) {
        // Bit 0 of this field is the window's yes or no. Statuses keep coming while hovering, so
        // the line is printed for the first yes only, and flushed so that a script reading a pipe
        // sees it at once.
        if ((ev.xclient.data.l[1] & 1) && !accepted) {
          accepted = true;
          std::printf("status accepted\n");
          std::fflush(stdout);
        }
      } else if (ev.type == ClientMessage && ev.xclient.message_type == a.finished) {
        std::printf("finished\n");
        XCloseDisplay(d);
        return 0;
      }
    }
    // Sleeps until the server sends something, for at most 50 ms so that the timer and the file
    // check still get their turn. The queue is drained first, as events Xlib has already read
    // would not wake the poll.
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    (void)::poll(&fd, 1, 50);
  }
  std::fprintf(stderr, "xdnd-source: timed out (%s)\n", dropped ? "after the drop" : "hovering");
  send_message(d, target, a.leave, long(source), 0, 0, 0, 0);
  XCloseDisplay(d);
  return 1;
}
