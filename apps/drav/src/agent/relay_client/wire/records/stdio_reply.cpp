#include "agent/relay_client/wire/records/stdio_reply.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "agent/relay_client/wire/records/search_hits.h"
#include "drav/core/json/value.h"
#include "drav/core/utf8.h"

namespace drav::relay {

namespace {

// False only when the line surely is not the reply: its last top-level "id" is not written as
// the integer 2. Valid JSON is scanned exactly; whatever the scan cannot judge (escaped keys)
// goes to the full parse, which also refuses text that is not JSON.
bool may_be_reply(std::string_view t) {
  if (t.empty() || t.front() != '{') return false;
  const char* p = t.data();
  const char* const end = p + t.size();
  int depth = 0;
  bool want_key = false, id_is_two = false;
  while (p < end) {
    const char c = *p;
    if (c == '"') {
      // The closing quote: the next one not preceded by an odd run of backslashes.
      const char* q = p + 1;
      for (;;) {
        q = static_cast<const char*>(std::memchr(q, '"', std::size_t(end - q)));
        if (!q) return false;  // an open string: not JSON
        const char* b = q;
        while (b > p + 1 && b[-1] == '\\') --b;
        if ((q - b) % 2 == 0) break;
        ++q;
      }
      const bool escaped = std::memchr(p + 1, '\\', std::size_t(q - p - 1)) != nullptr;
      if (depth == 1 && want_key) {
        if (escaped) return true;
        const std::string_view key(p + 1, std::size_t(q - p - 1));
        want_key = false;
        p = q + 1;
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
        if (p >= end || *p != ':') return false;
        ++p;
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
        if (key == "id") {
          const char* v = p;
          while (p < end && *p != ',' && *p != '}' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' &&
                 *p != '"' && *p != '{' && *p != '[')
            ++p;
          id_is_two = std::string_view(v, std::size_t(p - v)) == "2" && (p == end || (*p != '"' && *p != '{' && *p != '['));
        }
        continue;
      }
      p = q + 1;
      continue;
    }
    if (c == '{' || c == '[') {
      ++depth;
      want_key = c == '{' && depth == 1;
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == ',' && depth == 1) {
      want_key = true;
    }
    ++p;
  }
  return id_is_two;
}

}  // namespace

bool check_reply_line(std::optional<StdioReply>& slot, std::string_view line) {
  const std::string_view text = trim_unicode_space(line);
  if (!may_be_reply(text)) return true;
  auto v = json::parse_value(text);
  if (!v || !v->is_object()) return true;
  auto id = v->find("id");
  // Only an integer as written: 2.0 is a float and "2" a string.
  if (id == v->end() || !id->is_number_integer() || id->is_number_float()) return true;
  if (id->is_number_unsigned() ? id->get<std::uint64_t>() != 2 : id->get<std::int64_t>() != 2) return true;
  StdioReply r;
  auto err = v->find("error");
  if (err != v->end() && !err->is_null()) {
    r.kind = StdioReply::Kind::ServerError;
    std::string message = "server returned an error";
    if (err->is_object())
      if (auto m = err->find("message"); m != err->end() && m->is_string()) message = m->get<std::string>();
    r.error = "<mcp: " + message + ">";
  } else {
    r.kind = StdioReply::Kind::Result;
    if (auto res = v->find("result"); res != v->end()) r.result = json::FreeValue(std::move(*res));
  }
  slot = std::move(r);
  return false;
}

namespace {

// True to read on. Lines that begin with a visible ASCII character other than "{" are passed
// at once: neither decoding nor trimming can make them a JSON object.
bool check_raw_line(std::optional<StdioReply>& slot, std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r')) ++i;
  if (i == bytes.size()) return true;
  const unsigned char first = static_cast<unsigned char>(bytes[i]);
  if (first > 0x20 && first < 0x7F && first != '{') return true;
  if (core::is_valid_utf8(bytes)) return check_reply_line(slot, bytes);
  return check_reply_line(slot, core::from_utf8_lossy(bytes));
}

// The part of a line that spans reads; past the limit the rest of the line is only skipped.
struct LineBuffer {
  std::string bytes;
  bool overlong = false;
  bool empty() const { return bytes.empty() && !overlong; }
  void append(const char* p, std::size_t n) {
    if (overlong) return;
    if (bytes.size() + n > kStdioMaxLine) {
      overlong = true;
      std::string().swap(bytes);
      return;
    }
    bytes.append(p, n);
  }
  // The line ends with these bytes; true to read on. An overlong line counts as a line that
  // is not JSON.
  bool finish(std::optional<StdioReply>& slot, const char* p, std::size_t n) {
    bool go_on = true;
    if (empty()) {
      go_on = n > kStdioMaxLine || check_raw_line(slot, std::string_view(p, n));
    } else {
      append(p, n);
      if (!overlong) go_on = check_raw_line(slot, bytes);
      bytes.clear();
      overlong = false;
    }
    return go_on;
  }
};

}  // namespace

StdioReply read_stdio_reply(platform::UniqueFd out) {
  char buf[kStdioReadBuffer];
  LineBuffer line;
  std::optional<StdioReply> slot;
  std::optional<int> failure;
  for (;;) {
    const ssize_t n = ::read(out.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      if (!line.empty()) (void)line.finish(slot, buf, 0);
      break;
    }
    if (n == 0) {
      if (!line.empty()) (void)line.finish(slot, buf, 0);
      break;
    }
    const char* p = buf;
    const char* end = buf + n;
    bool found = false;
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
      if (!nl) {
        line.append(p, std::size_t(end - p));
        break;
      }
      const bool go_on = line.finish(slot, p, std::size_t(nl - p));
      p = nl + 1;
      if (!go_on) {
        found = true;
        break;
      }
    }
    if (found) break;
  }
  out.reset();
  if (slot) return std::move(*slot);
  StdioReply r;
  if (failure) {
    r.kind = StdioReply::Kind::ReadFailed;
    r.error = std::string("<mcp: read failed: ") + std::strerror(*failure) + ">";
  }
  return r;
}

void stdio_reply_reader(platform::UniqueFd out, core::Sender<StdioReply> reply) {
  auto r = read_stdio_reply(std::move(out));
  (void)reply.send(std::move(r));  // a caller that gave up waiting has dropped its end
}

}  // namespace drav::relay
