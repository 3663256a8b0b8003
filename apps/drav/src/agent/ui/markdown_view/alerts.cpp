/*
 * Recognises alert markers such as "[!NOTE]" at the head of a block quote's events. A set maps
 * each complete marker to its alert, and taking a marker looks up the first line's text and
 * removes it from the events.
 */
#include "agent/ui/markdown_view/markdown_view.h"

namespace drav::agent {
namespace {
std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}
}  // namespace

AlertSet AlertSet::standard() {
  return from_alerts({
      {ui::rgb(10, 80, 210), "\u2755", "NOTE", "Note"},
      {ui::rgb(0, 130, 20), "\U0001F4A1", "TIP", "Tip"},
      {ui::rgb(150, 30, 140), "\U0001F4AC", "IMPORTANT", "Important"},
      {ui::rgb(200, 120, 0), "\u26A0", "WARNING", "Warning"},
      {ui::rgb(220, 0, 0), "\U0001F534", "CAUTION", "Caution"},
  });
}

AlertSet AlertSet::from_alerts(std::vector<Alert> alerts) {
  AlertSet set;
  for (auto& a : alerts) {
    // Lookups upper-case the text they are given, so an identifier has to be in upper case to be
    // found. The key is built before the alert is moved from.
    std::string key = "[!" + a.identifier + "]";
    set.alerts_.emplace(std::move(key), std::move(a));
  }
  return set;
}

const Alert* AlertSet::find(std::string_view text) const {
  auto it = alerts_.find(upper_ascii(text));
  return it == alerts_.end() ? nullptr : &it->second;
}

std::optional<Alert> take_alert_marker(const AlertSet& alerts, std::vector<MdEvent>& events) {
  using K = MdEvent::Kind;
  if (alerts.empty()) return std::nullopt;
  // The marker may be spread over several text events, so the first line is joined and compared as
  // a whole: "[!note]" matches, "[!note] hi" does not.
  std::string joined;
  std::size_t passed = 0;
  std::optional<K> stop;
  for (const auto& e : events) {
    if (e.kind == K::End || e.kind == K::SoftBreak || e.kind == K::HardBreak) {
      stop = e.kind;
      break;
    }
    if (e.kind == K::Text) joined += e.text;
    ++passed;
  }
  const Alert* alert = alerts.find(joined);
  if (!alert) return std::nullopt;
  if (stop == K::End) {
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(passed + 1));
  } else if (stop) {
    // The paragraph's start stays; the marker texts and the line break go.
    const std::size_t from = std::min<std::size_t>(1, events.size());
    // `passed` also counts the start event, which makes up for the break not being counted: for
    // start, "[!NOTE]", break, it is 2, and the two events after the start go.
    const std::size_t count = std::min(passed, events.size() - from);
    events.erase(events.begin() + static_cast<std::ptrdiff_t>(from),
                 events.begin() + static_cast<std::ptrdiff_t>(from + count));
  }
  return *alert;
}

}  // namespace drav::agent
