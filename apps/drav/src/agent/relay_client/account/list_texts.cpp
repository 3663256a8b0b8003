/*
 * Turns account data into short texts for list rows and puts folder entries in display order.
 * Excerpts are built in one pass over code points, and ages are whole units rounded down. The
 * folder order exists in two forms that must agree: a comparison of two entries, and a sort that
 * prepares its keys once. Both read JSON members through one helper that gives an empty view for
 * anything but a string.
 */
#include "agent/relay_client/account/list_texts.h"

#include <algorithm>
#include <chrono>

#include "drav/core/json/value.h"
#include "drav/core/unicode.h"

namespace drav::relay {
namespace {

// The view borrows from the string inside `v`, so it is valid only while that value lives
// unchanged.
std::string_view text_of(const json::Value& v, std::string_view key) {
  if (!v.is_object()) return {};
  const auto it = v.find(key);
  return it != v.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>()) : std::string_view();
}

}  // namespace

std::string compact_duration_text(std::int64_t at, std::int64_t now) {
  if (at < 1) return {};
  const std::int64_t secs = now - at;
  // A time ahead of `now` gives a negative difference and also ends here.
  if (secs < 60) return "just now";
  std::int64_t n;
  std::string_view unit;
  if (secs < 3600) {
    n = secs / 60;
    unit = "min";
  } else if (secs < 86'400) {
    n = secs / 3600;
    // For example, 7,300 seconds give n = 2 and "2 hrs ago".
    unit = "hr";
  } else if (secs < 14 * 86'400) {
    n = secs / 86'400;
    unit = "day";
  } else {
    // Weeks start at 14 days, so n is at least 2 here.
    n = secs / (7 * 86'400);
    unit = "week";
  }
  return std::to_string(n) + " " + std::string(unit) + (n == 1 ? "" : "s") + " ago";
}

std::string compact_duration_text(std::int64_t at) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return compact_duration_text(at, s < 0 ? 0 : std::int64_t(s));
}

std::string one_line_excerpt(std::string_view text, std::size_t max) {
  std::string out;
  std::size_t count = 0;
  bool gap = false, over = false;
  for (auto c : core::code_points(text)) {
    if (c.valid && core::is_white_space(c.value)) {
      // A gap is only noted here and written before the next visible character, so leading and
      // trailing blanks never reach the output.
      gap = count > 0;
      continue;
    }
    if (gap) {
      if (count == max) {
        over = true;
        break;
      }
      out.push_back(' ');
      ++count;
      gap = false;
    }
    if (count == max) {
      over = true;
      break;
    }
    if (c.valid) out.append(text.substr(c.offset, c.length));
    else out += "\ufffd";
    ++count;
  }
  // With max 3, "ab  cd" becomes "ab " before the c overflows; the blank is trimmed and the result
  // is "ab…". The ellipsis is not counted in max, so max 0 gives "…" for text with a visible
  // character.
  if (!over) return out;
  out.resize(core::trim_end(out).size());
  out += "\u2026";
  return out;
}

namespace {

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
unsigned char ascii_fold(char c) { return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

// ASCII lower-cases byte by byte, so an ASCII name needs no lowered copy; the full mapping of
// other names leaves no upper-case ASCII behind, so folding every byte compares both alike.
bool folded_less(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (ascii_fold(a[i]) != ascii_fold(b[i])) return ascii_fold(a[i]) < ascii_fold(b[i]);
  return a.size() < b.size();
}

}  // namespace

bool directory_entry_before(const json::Value& a, const json::Value& b) {
  const bool a_dir = text_of(a, "type") == "dir", b_dir = text_of(b, "type") == "dir";
  if (a_dir != b_dir) return a_dir;
  const std::string_view na = text_of(a, "name"), nb = text_of(b, "name");
  if (is_ascii(na) && is_ascii(nb)) return folded_less(na, nb);
  return core::to_lower(na) < core::to_lower(nb);
}

void sort_directory_entries(std::vector<const json::Value*>& entries) {
  struct Key {
    bool dir;
    std::string_view name;
    std::string lowered;  // only for a name that is not ASCII
    const json::Value* entry;
  };
  std::vector<Key> keys;
  keys.reserve(entries.size());
  for (const json::Value* e : entries) {
    // `name` borrows from the entry, so the entries must stay alive throughout the sort.
    Key k{text_of(*e, "type") == "dir", text_of(*e, "name"), {}, e};
    if (!is_ascii(k.name)) k.lowered = core::to_lower(k.name);
    keys.push_back(std::move(k));
  }
  // Views into `lowered` only once the keys stay put (a short string moves with its key), and
  // then indices are sorted, not keys.
  for (Key& k : keys)
    if (!is_ascii(k.name)) k.name = k.lowered;
  std::vector<std::uint32_t> order(keys.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t ia, std::uint32_t ib) {
    const Key& a = keys[ia];
    const Key& b = keys[ib];
    if (a.dir != b.dir) return a.dir;
    return folded_less(a.name, b.name);
  });
  // The keys hold their own copies of the pointers, so overwriting `entries` in place loses none.
  for (std::size_t i = 0; i < order.size(); ++i) entries[i] = keys[order[i]].entry;
}

std::string domain_verification_line(const json::Value& record) {
  std::string out(text_of(record, "type"));
  out += ' ';
  out += text_of(record, "domain");
  out += " \u2192 ";
  out += text_of(record, "value");
  return out;
}

}  // namespace drav::relay
