/*
 * Counts the files in a drag that hovers over the window, while the drag messages stay in the
 * queue for their usual reader. peek scans the queued events and passes the XDND messages on in
 * order; a new source starts a thread that reads the URI list and stores its length. A generation
 * number, changed under the shared lock, makes a late thread drop its result once the drag has
 * ended or another has begun.
 */
#include "drav/platform/xdnd_hover.h"

#include <chrono>
#include <string_view>
#include <vector>

#include "drav/core/thread.h"
#include "drav/platform/x11_selection.h"

// Last: Xlib's macros (Status, None, Bool) would break the headers above.
#include <X11/Xlib.h>

namespace drav::platform {
namespace {

// Carries the four atoms into the Xlib callback, and the matching messages out of it.
struct Seen {
  const Atom* atoms;
  std::vector<XClientMessageEvent> messages;
};

// Runs inside Xlib over every queued event: records the drag messages, takes none.
Bool record_drag_message(Display*, XEvent* ev, XPointer arg) {
  auto* seen = reinterpret_cast<Seen*>(arg);
  if (ev->type != ClientMessage) return False;
  for (int i = 0; i < 4; ++i)
    if (ev->xclient.message_type == seen->atoms[i]) seen->messages.push_back(ev->xclient);
  return False;
}

constexpr auto kCountTimeout = std::chrono::milliseconds(3000);

}  // namespace

XdndHover::XdndHover() = default;
// A counting thread may outlive this object. The new generation makes it return before it stores a
// count or calls wake.
XdndHover::~XdndHover() {
  std::lock_guard g(shared_->lock);
  generation_->fetch_add(1);
  shared_->wake = nullptr;
}

// Takes the lock the counting thread holds while it calls wake, so the function is not replaced in
// the middle of a call.
void XdndHover::set_wake(std::function<void()> wake) {
  std::lock_guard g(shared_->lock);
  shared_->wake = std::move(wake);
}

// Also 0 while the count is still being read.
int XdndHover::hovered_files() const { return source_ ? count_->load() : 0; }

void XdndHover::peek(void* display) {
  auto* d = static_cast<Display*>(display);
  if (!d) return;
  // Atoms belong to one X server, so they are looked up again when the display changes.
  if (atoms_display_ != display) {
    const char* names[4] = {"XdndEnter", "XdndPosition", "XdndLeave", "XdndDrop"};
    for (int i = 0; i < 4; ++i) atoms_[i] = XInternAtom(d, names[i], False);
    atoms_display_ = display;
  }
  if (XEventsQueued(d, QueuedAfterReading) == 0) return;
  Atom atoms[4];
  for (int i = 0; i < 4; ++i) atoms[i] = atoms_[i];
  Seen seen{atoms, {}};
  XEvent none;
  // The predicate only records and never matches, so nothing is taken from the queue.
  (void)XCheckIfEvent(d, &none, record_drag_message, reinterpret_cast<XPointer>(&seen));
  const std::string name = DisplayString(d);
  for (const XClientMessageEvent& m : seen.messages) {
    // In these messages the first item is the source window; a position also carries a timestamp
    // in its fourth, which an enter lacks.
    const auto source = static_cast<unsigned long>(m.data.l[0]);
    if (m.message_type == atoms[0]) on_enter(name, source);
    else if (m.message_type == atoms[1]) on_position(name, source, static_cast<unsigned long>(m.data.l[3]));
    else on_leave_or_drop();
  }
}

void XdndHover::on_enter(const std::string& display_name, unsigned long source) {
  source_ = source;
  start_count(display_name, 0);
}

void XdndHover::on_position(const std::string& display_name, unsigned long source, unsigned long timestamp) {
  // A drag whose enter went by unseen is counted from its first position.
  if (source != source_) {
    source_ = source;
    start_count(display_name, timestamp);
  }
}

void XdndHover::on_leave_or_drop() {
  source_ = 0;
  std::lock_guard g(shared_->lock);
  generation_->fetch_add(1);
  count_->store(0);
}

void XdndHover::start_count(const std::string& display_name, unsigned long timestamp) {
  std::uint64_t gen;
  {
    std::lock_guard g(shared_->lock);
    // The thread started below keeps this number. If it holds 5 and a later drag has moved the
    // generation to 6, its result is dropped.
    gen = generation_->fetch_add(1) + 1;
    count_->store(0);
  }
  auto count = count_;
  auto generation = generation_;
  auto shared = shared_;
  // The lambda uses only local copies and no members, so it does not need this object to be alive.
  core::spawn_named_or_log("drav-xdnd-count", [=] {
    auto list = read_x_selection("XdndSelection", "text/uri-list", kCountTimeout, display_name, timestamp);
    if (!list) return;
    const auto n = count_uri_list(std::string_view(reinterpret_cast<const char*>(list->data()), list->size()));
    // Check, store and wake share one lock, so a drag cannot end between the check and the store.
    std::lock_guard g(shared->lock);
    if (generation->load() != gen) return;  // the drag ended or another began meanwhile
    count->store(int(n));
    if (shared->wake) shared->wake();
  });
}

}  // namespace drav::platform
