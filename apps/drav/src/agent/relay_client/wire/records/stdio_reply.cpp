#include "agent/relay_client/wire/records/stdio_reply.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <nlohmann/json.hpp>

#include "agent/relay_client/wire/records/search_hits.h"
#include "drav/core/json/value.h"
#include "drav/core/utf8.h"
#include "drav/platform/file_io.h"

namespace drav::relay {

namespace {

// The reply a line gives, or none when it is not JSON or not the reply with that id.
std::optional<StdioReply> reply_of_line(std::string_view raw, std::int64_t want) {
  const std::string text = core::from_utf8_lossy(raw);
  auto v = json::parse_value(trim_unicode_space(text));
  if (!v || !v->is_object()) return std::nullopt;
  auto id = v->find("id");
  if (id == v->end() || !id->is_number_integer() || id->get<std::int64_t>() != want) return std::nullopt;
  StdioReply r;
  auto err = v->find("error");
  if (err != v->end() && !err->is_null()) {
    r.kind = StdioReply::Kind::Error;
    std::string message = "server returned an error";
    if (err->is_object()) {
      auto m = err->find("message");
      if (m != err->end() && m->is_string()) message = m->get<std::string>();
    }
    r.error = "<mcp: " + message + ">";
    return r;
  }
  r.kind = StdioReply::Kind::Result;
  auto res = v->find("result");
  if (res != v->end()) r.result = json::FreeValue(*res);
  return r;
}

}  // namespace

StdioReply read_stdio_reply(platform::UniqueFd out, std::int64_t id) {
  char buf[kStdioReadBuffer];
  std::string line;
  bool overlong = false;  // the current line passed the cap: skipped up to its line feed
  for (;;) {
    const auto n = platform::read_some(out.get(), buf, sizeof buf);
    if (!n) {
      if (n.error().os_code == EINTR) continue;
      StdioReply r;
      r.kind = StdioReply::Kind::Error;
      r.error = std::string("<mcp: read failed: ") + std::strerror(n.error().os_code) + ">";
      return r;
    }
    if (*n == 0) break;
    std::string_view chunk(buf, *n);
    while (!chunk.empty()) {
      std::size_t nl = chunk.find('\n');
      const std::string_view piece = chunk.substr(0, nl);
      // A server that never ends its line must not take all memory.
      if (!overlong && line.size() + piece.size() > kStdioMaxLine) {
        overlong = true;
        line.clear();
        line.shrink_to_fit();
      }
      if (!overlong) line.append(piece);
      if (nl == std::string_view::npos) break;
      chunk.remove_prefix(nl + 1);
      if (!overlong)
        if (auto r = reply_of_line(line, id)) return std::move(*r);
      overlong = false;
      line.clear();
    }
  }
  if (!line.empty() && !overlong)
    if (auto r = reply_of_line(line, id)) return std::move(*r);
  return StdioReply{};
}

void stdio_reply_reader(platform::UniqueFd out, core::Sender<StdioReply> reply, std::int64_t id) {
  auto r = read_stdio_reply(std::move(out), id);
  (void)reply.send(std::move(r));  // a caller that gave up waiting has dropped its end
}

}  // namespace drav::relay
