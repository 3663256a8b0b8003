/*
 * Holds text and path helpers that share no state: each works only on its arguments, apart from
 * the folder lookup in the settings and the file system checks for a free name. Most walk the text
 * by code point, so a multi-byte character is treated as one unit. The flattening functions at the
 * end make one pass and carry a pending space forward, which is how runs collapse and both ends
 * stay bare.
 */
#include "agent/harness/text_helpers.h"

#include <system_error>

#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "settings/data_dirs.h"

namespace drav::relay {
namespace fs = std::filesystem;

// Neither "." nor a path separator gets through, so the result stays a single folder name and
// cannot climb out of its parent. One "_" stands for a whole character, not for each of its bytes:
// "a/é.1" becomes "a___1".
std::string file_safe_id(std::string_view id) {
  std::string out;
  out.reserve(id.size());
  for (auto cp : core::code_points(id)) {
    const char32_t c = cp.value;
    const bool keep = cp.valid && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                   c == '-');
    out += keep ? static_cast<char>(c) : '_';
  }
  return out;
}

fs::path evicted_dir_for_session(std::string_view session_id) {
  // An empty id needs the fallback name, or the path would be the shared "evicted" folder itself.
  return settings::account_conversations_dir() / "evicted" /
         (session_id.empty() ? std::string("session") : file_safe_id(session_id));
}

std::optional<fs::path> unique_path_in_folder(const fs::path& folder, std::string_view name) {
  // The link itself is examined, not its target, so a dangling symbolic link still counts as
  // taken.
  auto taken = [](const fs::path& p) {
    std::error_code ec;
    (void)fs::symlink_status(p, ec);  // only the error says whether anything is there
    return !ec;
  };
  fs::path first = folder / std::string(name);
  if (!taken(first)) return first;
  std::string_view stem = name, ext;
  // The last dot splits the name, and a leading dot does not count: "a.tar.gz" gives "a.tar
  // (1).gz", while ".env" gives ".env (1)".
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  for (int n = 1; n <= 999; ++n) {
    fs::path p = folder / (std::string(stem) + " (" + std::to_string(n) + ")" + std::string(ext));
    if (!taken(p)) return p;
  }
  return std::nullopt;
}

void keep_output_tail(std::string& text, bool with_note) {
  if (text.size() <= kOutputTailLimit) return;
  // The cut moves forward to a boundary, so at most 6,000 bytes stay. A text of 10,000 ASCII bytes
  // is cut at 4,000, which is also the number omitted. As the limit lies above the kept size, a
  // cut drops more than 2,000 bytes.
  const std::size_t start = core::ceil_char_boundary(text, text.size() - kOutputTailKeep);
  const std::size_t omitted = start;
  std::string out;
  if (with_note)
    out = "\n(Omitted " + std::to_string(omitted) +
          " bytes from this view. The full result is what the model received; if it crossed the spill threshold "
          "its read_file pointer is at the end of that result.)\n";
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

// A text ending in "\n" gives a last empty piece, so joining the pieces with "\n" restores the
// line structure exactly. An empty old_indent matches every piece, which puts new_indent before
// each non-blank one.
std::vector<std::string> reindent_lines(std::string_view text, std::string_view old_indent,
                                        std::string_view new_indent) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (true) {
    const std::size_t nl = text.find('\n', at);
    const std::string_view piece = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    if (piece.starts_with(old_indent) && !core::trim(piece).empty())
      out.push_back(std::string(new_indent) + std::string(piece.substr(old_indent.size())));
    else
      out.emplace_back(piece);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return out;
}

std::set<std::string, std::less<>> word_set(std::string_view text) {
  std::set<std::string, std::less<>> words;
  std::size_t run = std::string_view::npos;
  auto close = [&](std::size_t end) {
    if (run != std::string_view::npos && end > run) words.emplace(text.substr(run, end - run));
    run = std::string_view::npos;
  };
  for (auto cp : core::code_points(text)) {
    // Bytes that do not decode end a word here, whereas split_tokens keeps them inside the token.
    const bool word = cp.valid && (cp.value == U'_' || core::is_alphanumeric(cp.value));
    if (word) {
      if (run == std::string_view::npos) run = cp.offset;
    } else {
      close(cp.offset);
    }
  }
  // A word that reaches the end of the text has no following character to close it.
  close(text.size());
  return words;
}

std::size_t shared_word_count(const std::set<std::string, std::less<>>& a,
                              const std::set<std::string, std::less<>>& b) {
  std::size_t n = 0;
  for (const auto& w : a) n += b.contains(w) ? 1 : 0;
  return n;
}

// The pieces are views into the text, so the text must outlive them; word_set copies its words
// instead.
std::vector<std::string_view> split_tokens(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t run = std::string_view::npos;
  for (auto cp : core::code_points(text)) {
    const bool sep = cp.valid && (core::is_white_space(cp.value) || core::is_control(cp.value));
    if (sep) {
      if (run != std::string_view::npos) out.push_back(text.substr(run, cp.offset - run));
      run = std::string_view::npos;
    } else if (run == std::string_view::npos) {
      run = cp.offset;
    }
  }
  if (run != std::string_view::npos) out.push_back(text.substr(run));
  return out;
}

}  // namespace drav::relay

namespace drav::agent {

bool is_flatten_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool is_other_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::string flatten_to_one_line(std::string_view text) {
  std::string out;
  out.reserve(std::min<std::size_t>(text.size(), 512));
  flatten_into(text, out);
  return out;
}

// The text must not be a view into the buffer, which is cleared before the text is read. For " a
// \n\tb " the leading space is dropped because the buffer is still empty, the middle run leaves
// one pending space, and the last one is never written: "a b".
void flatten_into(std::string_view text, std::string& out) {
  out.clear();
  bool pending_space = false;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte > 0x20 && byte < 0x7F) {
      // Printable ASCII, the usual case, needs no decoding.
      if (pending_space) out.push_back(' ');
      out.push_back(char(byte));
      pending_space = false;
      ++i;
      continue;
    }
    const auto d = decode_char(text, i);
    // At least one byte is stepped over, so the loop moves on whatever length the decoder reports.
    const std::size_t len = std::max<std::size_t>(d.length, 1);
    const char32_t c = d.code_point;
    // White space is tested first because tab, line feed and U+0085 also fall in the control
    // ranges; the other way round they would vanish and join the words beside them.
    if (is_flatten_space(c)) {
      pending_space = !out.empty();
    } else if (!is_other_control(c)) {
      if (pending_space) out.push_back(' ');
      if (d.valid) out.append(text.substr(i, len));
      else core::append_utf8(out, core::kReplacementChar);
      pending_space = false;
    }
    i += len;
  }
}

}  // namespace drav::agent
