/*
 * Turns two versions of a text into the bounded diff shown when an edit needs approval, and into
 * the shorter line summary kept for a finished edit. Both split the texts into lines and set aside
 * what is equal at the start and the end. The preview then searches the remaining middle for a
 * shortest script, groups the changes into hunks with context and cuts off surplus rows while
 * still counting them. The summary takes the middle as wholly replaced. A separate reader fetches
 * the earlier content of a file for a preview, or says why there is none.
 */
#include "agent/relay_client/tools/edit_preview.h"

#include <algorithm>

#include "drav/core/file_read.h"
#include "drav/core/utf8.h"

namespace drav::relay {
namespace fs = std::filesystem;

namespace {

enum class OpKind : std::uint8_t { Equal, Delete, Insert };
struct Op {
  OpKind kind;
  std::uint32_t old_index = 0;
  std::uint32_t new_index = 0;
};

// The middle's script by Myers' greedy search, or none past the step bound.
std::optional<std::vector<OpKind>> myers(std::span<const std::string_view> a, std::span<const std::string_view> b,
                                         std::size_t dmax) {
  // v holds, for each diagonal k = x - y, the furthest x reached. k can be negative, so off shifts
  // it into the array, with one spare slot on each side for the neighbours read at the edges.
  const long n = static_cast<long>(a.size());
  const long m = static_cast<long>(b.size());
  const long off = static_cast<long>(dmax) + 1;
  std::vector<long> v(2 * dmax + 3, 0);
  std::vector<std::vector<long>> trace;  // trace[d-1]: diagonals -d..d before step d
  long found = -1;
  for (long d = 0; d <= static_cast<long>(dmax) && found < 0; ++d) {
    if (d > 0) trace.emplace_back(v.begin() + (off - d), v.begin() + (off + d + 1));
    for (long k = -d; k <= d; k += 2) {
      // Diagonal k is reached by an insertion from k+1, which keeps x, or by a deletion from k-1,
      // which adds 1. The neighbour that got further is taken, and a tie goes to the deletion.
      long x = (k == -d || (k != d && v[off + k - 1] < v[off + k + 1])) ? v[off + k + 1] : v[off + k - 1] + 1;
      long y = x - k;
      while (x < n && y < m && x >= 0 && y >= 0 && a[x] == b[y]) ++x, ++y;
      v[off + k] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
  }
  if (found < 0) return std::nullopt;
  std::vector<OpKind> rev;
  long x = n, y = m;
  // Walks back from the end, making at each step the same choice as the forward search from the
  // values saved before it. Both conditions must stay alike, or the path would not lead back to
  // the start. The script comes out reversed.
  for (long d = found; d > 0; --d) {
    const std::vector<long>& vp = trace[static_cast<std::size_t>(d - 1)];
    auto at = [&](long k) { return vp[static_cast<std::size_t>(k + d)]; };
    const long k = x - y;
    const bool insertion = k == -d || (k != d && at(k - 1) < at(k + 1));
    const long pk = insertion ? k + 1 : k - 1;
    const long px = at(pk);
    const long py = px - pk;
    const long sx = insertion ? px : px + 1;
    while (x > sx) {
      rev.push_back(OpKind::Equal);
      --x, --y;
    }
    rev.push_back(insertion ? OpKind::Insert : OpKind::Delete);
    x = px;
    y = py;
  }
  // What is left before the first change is a run of equal lines.
  while (x > 0) {
    rev.push_back(OpKind::Equal);
    --x;
  }
  std::reverse(rev.begin(), rev.end());
  return rev;
}

std::string display_line(std::string_view line) {
  std::string s;
  s.reserve(line.size());
  for (char c : line) {
    if (c == '\t') s += "    ";
    else if (c != '\r') s += c;
  }
  const std::size_t count = core::char_count(s);
  if (count <= kPreviewLineChars) return s;
  std::string kept(core::truncate_chars(s, kPreviewLineChars));
  return kept + "\xE2\x80\xA6[+" + std::to_string(count - kPreviewLineChars) + " chars]";
}

struct PrefixSuffix {
  std::size_t p = 0, s = 0;
};
// The tail may only use lines the head has left over. For "x" against "x", "x" the head takes 1
// and the tail 0; without that bound the one old line would be counted twice.
PrefixSuffix common_ends(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  PrefixSuffix r;
  const std::size_t lim = std::min(a.size(), b.size());
  while (r.p < lim && a[r.p] == b[r.p]) ++r.p;
  while (r.p + r.s < lim && a[a.size() - 1 - r.s] == b[b.size() - 1 - r.s]) ++r.s;
  return r;
}

}  // namespace

// A final newline gives no extra empty line, and a "\r" before a newline is dropped. Texts that
// differ only in CRLF against LF, or in the final newline, therefore show no change.
std::vector<std::string_view> split_diff_lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) {
      out.push_back(text);
      break;
    }
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    text.remove_prefix(nl + 1);
  }
  return out;
}

EditPreview build_edit_preview(std::string_view path, const std::optional<std::string_view>& earlier,
                               std::string_view now) {
  EditPreview pv;
  pv.path = std::string(path);
  pv.is_new = !earlier;
  const auto A = earlier ? split_diff_lines(*earlier) : std::vector<std::string_view>{};
  const auto B = split_diff_lines(now);
  const auto [p, s] = common_ends(A, B);
  const std::size_t a = A.size() - p - s;
  const std::size_t b = B.size() - p - s;

  std::vector<OpKind> middle;
  std::optional<std::vector<OpKind>> searched;
  // With one side empty there is nothing to search. A large middle, or a search that hits the step
  // limit, falls back to deleting all old lines and then inserting all new ones, which is correct
  // but not minimal.
  if (a != 0 && b != 0 && a + b <= kPreviewSearchLines)
    searched = myers(std::span(A).subspan(p, a), std::span(B).subspan(p, b), std::min(a + b, kPreviewMaxSteps));
  if (searched) {
    middle = std::move(*searched);
  } else {
    middle.assign(a, OpKind::Delete);
    middle.insert(middle.end(), b, OpKind::Insert);
  }

  std::vector<Op> ops;
  ops.reserve(p + middle.size() + s);
  std::uint32_t oi = 0, ni = 0;
  auto push = [&](OpKind k) {
    // Both indices are stored before they move on, so an insertion also knows the old line it
    // stands in front of. The hunk headers rely on that.
    ops.push_back(Op{k, oi, ni});
    if (k != OpKind::Insert) ++oi;
    if (k != OpKind::Delete) ++ni;
    if (k == OpKind::Insert) ++pv.added;
    if (k == OpKind::Delete) ++pv.removed;
  };
  for (std::size_t i = 0; i < p; ++i) push(OpKind::Equal);
  for (OpKind k : middle) push(k);
  for (std::size_t i = 0; i < s; ++i) push(OpKind::Equal);

  std::vector<std::pair<std::size_t, std::size_t>> windows;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].kind == OpKind::Equal) continue;
    const std::size_t lo = i >= 3 ? i - 3 : 0;
    const std::size_t hi = std::min(i + 3, ops.size() - 1);
    // Each change takes 3 entries of context on both sides, and windows that overlap or touch
    // become one. Changes at 10 and 17 give 7 to 13 and 14 to 20, merged into 7 to 20; a change at
    // 18 starts its own at 15.
    if (!windows.empty() && lo <= windows.back().second + 1) windows.back().second = std::max(windows.back().second, hi);
    else windows.emplace_back(lo, hi);
  }
  std::uint64_t produced = 0;
  auto emit = [&](PreviewRow row) {
    ++produced;
    if (pv.rows.size() < kPreviewRows) pv.rows.push_back(std::move(row));
  };
  for (const auto& [lo, hi] : windows) {
    std::uint32_t old_count = 0, new_count = 0;
    for (std::size_t i = lo; i <= hi; ++i) {
      if (ops[i].kind != OpKind::Insert) ++old_count;
      if (ops[i].kind != OpKind::Delete) ++new_count;
    }
    // Starts count from 1, but a side without lines keeps the plain index: a new file of two lines
    // gets "@@ -0,0 +1,2 @@".
    const std::uint32_t old_start = ops[lo].old_index + (old_count > 0 ? 1 : 0);
    const std::uint32_t new_start = ops[lo].new_index + (new_count > 0 ? 1 : 0);
    emit(PreviewRow{"@@ -" + std::to_string(old_start) + "," + std::to_string(old_count) + " +" +
                        std::to_string(new_start) + "," + std::to_string(new_count) + " @@",
                    std::nullopt, 0});
    for (std::size_t i = lo; i <= hi; ++i) {
      const Op& op = ops[i];
      switch (op.kind) {
        case OpKind::Equal: emit(PreviewRow{display_line(B[op.new_index]), op.new_index + 1, 1}); break;
        case OpKind::Delete: emit(PreviewRow{display_line(A[op.old_index]), op.old_index + 1, 3}); break;
        case OpKind::Insert: emit(PreviewRow{display_line(B[op.new_index]), op.new_index + 1, 2}); break;
      }
    }
  }
  // Rows past the limit were counted but not stored, headers included, so the difference is what
  // the user does not see.
  pv.omitted = produced - pv.rows.size();
  return pv;
}

LineDiffCounts line_diff_counts(std::string_view earlier, std::string_view now) {
  const auto A = split_diff_lines(earlier);
  const auto B = split_diff_lines(now);
  const auto [p, s] = common_ends(A, B);
  LineDiffCounts r;
  // Only the first 60 lines are kept; a whole new file's lines are never all copied.
  constexpr std::size_t kShown = 60;
  std::size_t listed = 0;
  auto add = [&](std::int8_t kind, std::string_view line) {
    if (listed++ < kShown) r.lines.push_back({kind, std::string(line)});
  };
  if (p > 0) add(0, A[p - 1]);
  // The loops go one past the limit on purpose: the 61st line is counted but not stored, which is
  // how the ellipsis below knows that something was left out.
  for (std::size_t i = p; i < A.size() - s && listed <= kShown; ++i) add(-1, A[i]);
  for (std::size_t i = p; i < B.size() - s && listed <= kShown; ++i) add(1, B[i]);
  if (s > 0) add(0, A[A.size() - s]);
  if (listed > kShown) r.lines.push_back({0, "\xE2\x80\xA6"});
  r.added = static_cast<std::uint32_t>(B.size() - p - s);
  r.removed = static_cast<std::uint32_t>(A.size() - p - s);
  return r;
}

PreviewBase read_preview_base(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  if (ec || !fs::exists(st)) {
    // A missing file may be reported with or without an error code, and both mean a new file. Any
    // other error is kept apart, so that an unreadable file is not shown as new.
    if (ec == std::errc::no_such_file_or_directory || (!ec && !fs::exists(st))) return preview_base::NoEarlierFile{};
    return preview_base::Unusable{};
  }
  // The status was taken without following links, so a link is recognised as such and not read
  // through.
  if (fs::is_directory(st) || fs::is_symlink(st)) return preview_base::Unusable{};
  const auto size = fs::file_size(path, ec);
  if (ec || size > kPreviewBaseBytes) return preview_base::Unusable{};
  auto bytes = core::read_whole_file(path, kPreviewBaseBytes);
  if (!bytes) return preview_base::Unusable{};
  return core::from_utf8_lossy(*bytes);
}

}  // namespace drav::relay
