/*
 * Reads an X selection, or the list of formats it offers, over a connection opened for that one
 * call. Both readers create a hidden window, ask the owner to convert the selection into a
 * property on it, wait for the answer until a deadline, and then take the property. Large data
 * arrives in pieces by the INCR protocol, where deleting one piece asks for the next.
 * count_uri_list then counts the entries of a text/uri-list answer.
 */
#include "drav/platform/x11_selection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <climits>
#include <memory>

namespace drav::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Closes the connection on every return path; the server then destroys the request window and its
// properties as well.
struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

// Waits for the next event on the connection until the deadline; false on timeout.
bool next_event(Display* d, XEvent& ev, Clock::time_point deadline) {
  // Events may already sit in Xlib's own queue, where poll on the socket would not see them, so
  // XPending is asked before each wait. The time left is worked out anew each round, because
  // readable data need not amount to a full event.
  while (XPending(d) == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    if (::poll(&fd, 1, int(left)) < 0) return false;
  }
  XNextEvent(d, &ev);
  return true;
}

// ok separates a failed read from an empty property, which matters to INCR, where an empty piece
// is the normal end.
struct PropertyRead {
  Atom type = None;
  std::vector<std::uint8_t> bytes;
  std::vector<Atom> atoms;  // a 32-bit list, as TARGETS answers
  bool ok = false;
};

// Reads and deletes the property: 8-bit data as bytes, 32-bit data as atoms.
PropertyRead take_property(Display* d, Window w, Atom property) {
  PropertyRead out;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 4-byte units, so LONG_MAX / 4 asks for the whole property in one call. True
  // deletes it once it is read to the end, and an INCR owner waits for that deletion.
  if (XGetWindowProperty(d, w, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format, &count, &after,
                         &data) != Success)
    return out;
  out.type = type;
  out.ok = true;
  if (data && format == 8) out.bytes.assign(data, data + count);
  // Xlib hands 32-bit items over as longs.
  if (data && format == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    out.atoms.assign(items, items + count);
  }
  if (data) XFree(data);
  return out;
}

}  // namespace

Result<std::vector<std::uint8_t>> read_x_selection(std::string_view selection, std::string_view target,
                                                   std::chrono::milliseconds timeout, const std::string& display_name,
                                                   unsigned long timestamp) {
  // An empty display name becomes null, which makes Xlib use the DISPLAY variable.
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str()));
  if (!display) return fail("the X display could not be opened");
  Display* d = display.get();
  const Atom sel = XInternAtom(d, std::string(selection).c_str(), False);
  const Atom tgt = XInternAtom(d, std::string(target).c_str(), False);
  const Atom prop = XInternAtom(d, "DRAV_SELECTION", False);
  const Atom incr = XInternAtom(d, "INCR", False);
  // Without this check a missing owner would look like a refused format, since the server answers
  // both with property None.
  if (XGetSelectionOwner(d, sel) == None) return fail("nothing owns the selection", IoKind::NotFound);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  // Must come before the request: the INCR loop below lives on PropertyNotify events, which are
  // sent only to clients that selected them.
  XSelectInput(d, w, PropertyChangeMask);
  XConvertSelection(d, sel, tgt, prop, w, timestamp ? Time(timestamp) : CurrentTime);
  XFlush(d);
  // One deadline covers the whole transfer, not each piece.
  const auto deadline = Clock::now() + timeout;
  XEvent ev;
  for (;;) {
    if (!next_event(d, ev, deadline)) return fail("the selection owner did not answer", IoKind::TimedOut);
    if (ev.type == SelectionNotify && ev.xselection.requestor == w) break;
  }
  if (ev.xselection.property == None)
    return fail("the selection is not available as " + std::string(target), IoKind::Unsupported);
  PropertyRead first = take_property(d, w, prop);
  if (!first.ok) return fail("the selection could not be read", IoKind::InvalidData);
  // Any other type means the data came in one go. For INCR, the read above has already deleted the
  // announcement, which tells the owner to start.
  if (first.type != incr) return std::move(first.bytes);
  // INCR: the owner sends chunks, each after we delete the last; an empty chunk ends it.
  std::vector<std::uint8_t> all;
  XFlush(d);
  for (;;) {
    if (!next_event(d, ev, deadline)) return fail("the selection owner stopped sending", IoKind::TimedOut);
    // Our own deletions raise PropertyNotify too, with state PropertyDelete; only a new value
    // carries a piece.
    if (ev.type != PropertyNotify || ev.xproperty.atom != prop || ev.xproperty.state != PropertyNewValue) continue;
    PropertyRead chunk = take_property(d, w, prop);
    XFlush(d);
    if (!chunk.ok) return fail("the selection could not be read", IoKind::InvalidData);
    if (chunk.bytes.empty()) break;
    all.insert(all.end(), chunk.bytes.begin(), chunk.bytes.end());
  }
  return all;
}

// Same exchange as read_x_selection, with the target TARGETS and an answer of atoms instead of
// bytes. It handles a single property only, so no property events are selected.
Result<std::vector<std::string>> read_x_selection_targets(std::string_view selection, std::chrono::milliseconds timeout,
                                                          const std::string& display_name) {
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str()));
  if (!display) return fail("the X display could not be opened");
  Display* d = display.get();
  const Atom sel = XInternAtom(d, std::string(selection).c_str(), False);
  const Atom targets = XInternAtom(d, "TARGETS", False);
  const Atom prop = XInternAtom(d, "DRAV_TARGETS", False);
  if (XGetSelectionOwner(d, sel) == None) return fail("nothing owns the selection", IoKind::NotFound);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(d, sel, targets, prop, w, CurrentTime);
  XFlush(d);
  const auto deadline = Clock::now() + timeout;
  XEvent ev;
  for (;;) {
    if (!next_event(d, ev, deadline)) return fail("the selection owner did not answer", IoKind::TimedOut);
    if (ev.type == SelectionNotify && ev.xselection.requestor == w) break;
  }
  if (ev.xselection.property == None) return fail("the selection lists no formats", IoKind::Unsupported);
  PropertyRead got = take_property(d, w, prop);
  if (!got.ok) return fail("the selection could not be read", IoKind::InvalidData);
  std::vector<std::string> names;
  for (Atom a : got.atoms) {
    // Asking for the name of atom 0 would raise a BadAtom error, and Xlib's default handler ends
    // the process on that.
    if (a == None) continue;
    if (char* name = XGetAtomName(d, a)) {
      names.emplace_back(name);
      XFree(name);
    }
  }
  return names;
}

// Counts lines that are neither blank nor comments. "# note\r\nfile:a\r\n\r\nfile:b" gives 2: the
// comment and the blank line are skipped, and the last line counts without a newline.
std::size_t count_uri_list(std::string_view list) {
  std::size_t n = 0;
  while (!list.empty()) {
    const auto end = list.find('\n');
    std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\0')) line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (!line.empty() && line.front() != '#') ++n;
  }
  return n;
}

}  // namespace drav::platform
