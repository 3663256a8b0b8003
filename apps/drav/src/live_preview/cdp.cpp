/*
 * Talks to a browser's DevTools over a WebSocket or a pair of pipes, with the same session calls
 * for both. cdp_connect or cdp_over_pipes builds the session; cdp_call sends a numbered command,
 * and cdp_reply_result also reads until the matching answer arrives. Messages that arrive in
 * between are queued in `pending`, and cdp_next_message hands them out before it reads new ones.
 * The io_context runs only inside these calls, so there is no background thread, and a read that
 * timed out stays open for the next call. Once a connection error is stored in `broken`, further
 * reads and writes fail.
 */
#include "live_preview/cdp.h"

#include <poll.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket/error.hpp>
#include <cerrno>
#include <cstring>
#include <deque>

#include "agent/relay_client/channel/turn_channel_io.h"
#include "drav/core/json/value.h"

namespace drav::live_preview {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;
using relay::channel_io::PlainWs;
using relay::channel_io::StepDone;
using Clock = std::chrono::steady_clock;

// ---- the socket ----

struct CdpSession::Impl {
  // Declared before `ws` so that it is destroyed after it; the stream's socket belongs to this
  // context.
  asio::io_context ioc;
  std::optional<PlainWs> ws;
  CdpTimeouts timeouts;
  // Messages that were read while waiting for some other reply, oldest first.
  std::deque<json::Value> pending;
  std::uint64_t last_id = 0;
  beast::flat_buffer buffer;
  // True from the start of a socket read until its result is taken, which can span several
  // read_one calls. A WebSocket stream allows one read at a time, so this flag guards against
  // starting a second.
  bool reading = false;
  bool read_done = false;
  beast::error_code read_ec;
  std::optional<std::string> broken;  // the error that ended the connection
  // The private channel instead of the socket: NUL-ended messages over two pipes.
  platform::UniqueFd to_browser, from_browser;
  std::string inbox;
  std::size_t scanned = 0;  // bytes of `inbox` known to hold no NUL

  // Selects the transport for every operation. It looks at the reading end, which stays valid
  // after close() has dropped the writing end.
  bool piped() const { return from_browser.valid(); }

  // One NUL-ended message out of `inbox`, once it has fully arrived.
  std::optional<std::string> take_message() {
    // Searching from `scanned` avoids going over a large, slowly arriving message again after each
    // block.
    const void* nul = std::memchr(inbox.data() + scanned, '\0', inbox.size() - scanned);
    if (nul == nullptr) {
      scanned = inbox.size();
      return std::nullopt;
    }
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(nul) - inbox.data());
    std::string msg = inbox.substr(0, at);
    // Removes the message and its NUL. What follows may already hold the start, or all, of the
    // next message, so the search begins again at zero.
    inbox.erase(0, at + 1);
    scanned = 0;
    return msg;
  }

  // The pipe version of read_one, with the same three outcomes: a value, nothing, or an error.
  // Without `wait` it still takes in whatever is ready, but does not block for more.
  CdpResult<std::optional<json::Value>> pipe_read_one(bool wait) {
    if (broken) return fail(*broken);
    const auto until = Clock::now() + (wait ? timeouts.read : std::chrono::milliseconds(0));
    for (;;) {
      if (auto msg = take_message()) {
        auto v = json::parse_value(*msg);
        // The bad message has already left `inbox`, so the next call goes on with the one after
        // it.
        if (!v) return std::optional<json::Value>{};
        return std::optional<json::Value>(std::move(*v));
      }
      // Reached only when `inbox` holds no complete message, so the limit applies to one
      // unfinished message and not to several waiting ones.
      if (inbox.size() > kCdpMessageMax) {
        broken = "lost the browser: a message over 256 MiB";
        return fail(*broken);
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      pollfd p{from_browser.get(), POLLIN, 0};
      // After the deadline the timeout is zero, so data that is already there is still read before
      // the call gives up.
      const int r = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        broken = "lost the browser: " + std::string(std::strerror(errno));
        return fail(*broken);
      }
      // Nothing more in time. A partial message stays in `inbox` and the next call continues it.
      if (r == 0) return std::optional<json::Value>{};
      const std::size_t had = inbox.size();
      inbox.resize(had + kCdpBufferBytes);
      const ssize_t n = ::read(from_browser.get(), inbox.data() + had, kCdpBufferBytes);
      // The string was grown to give read room and is now cut to what arrived; a failed read
      // returns -1, which must count as zero bytes.
      inbox.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0) {
        broken = "lost the browser: " + std::string(std::strerror(errno));
        return fail(*broken);
      }
      if (n == 0) {
        broken = "the browser closed the connection";
        return fail(*broken);
      }
    }
  }

  // The handler stores its result through pointers to this object's members, so an Impl must stay
  // at one address while a read is open. The session holds it by pointer and can therefore still
  // be moved.
  void start_read() {
    reading = true;
    read_done = false;
    buffer.clear();
    relay::channel_io::async_read_step(*ws, buffer, StepDone{&read_done, &read_ec, nullptr});
  }

  // One message from the socket: a value, nothing (timeout, not JSON, not text) or an error.
  CdpResult<std::optional<json::Value>> read_one(bool wait) {
    if (piped()) return pipe_read_one(wait);
    if (broken) return fail(*broken);
    if (!reading) start_read();
    // An io_context that ran out of work stays stopped, and would run no handlers until it is
    // restarted.
    ioc.restart();
    if (wait) {
      const auto until = Clock::now() + timeouts.read;
      while (!read_done && Clock::now() < until) {
        if (ioc.run_one_until(until) == 0) break;
      }
    } else {
      ioc.poll();
    }
    // The read is still open and `reading` stays true, so the next call waits for the same message
    // and loses nothing.
    if (!read_done) return std::optional<json::Value>{};
    // Cleared before the result is examined, so that the next call starts a fresh read whatever
    // this one brought.
    reading = false;
    read_done = false;
    if (read_ec) {
      if (read_ec == ws::error::closed || read_ec == asio::error::eof)
        broken = "the browser closed the connection";
      else
        broken = "lost the browser: " + read_ec.message();
      return fail(*broken);
    }
    if (!ws->got_text()) return std::optional<json::Value>{};
    const auto data = buffer.cdata();
    auto v = json::parse_value(std::string_view(static_cast<const char*>(data.data()), data.size()));
    buffer.clear();
    if (!v) return std::optional<json::Value>{};
    return std::optional<json::Value>(std::move(*v));
  }

  CdpResult<void> write_text(const std::string& text) {
    if (broken) return fail("lost the browser: the connection is closed");
    if (piped()) {
      std::string framed = text;
      framed.push_back('\0');
      if (auto w = platform::write_all(to_browser.get(), framed); !w) {
        broken = "lost the browser: " + w.error().message;
        return fail(*broken);
      }
      return {};
    }
    // Sends the command as a text message; read_one likewise skips messages that are not text.
    ws->text(true);
    bool done = false;
    beast::error_code ec;
    relay::channel_io::async_write_step(*ws, asio::buffer(text), StepDone{&done, &ec, nullptr});
    ioc.restart();
    // Blocks until the write has finished, which also keeps `text` alive for it. An open read may
    // complete in this loop; its flag stays set and read_one picks the message up later.
    while (!done) {
      if (ioc.run_one() == 0) break;
    }
    if (!done) return fail("lost the browser: the write did not finish");
    if (ec) {
      broken = "lost the browser: " + ec.message();
      return fail(*broken);
    }
    return {};
  }

  void close() {
    if (piped()) {
      // The browser reads the end of its input as the end of the session.
      to_browser.reset();
      broken = "the browser closed the connection";
      return;
    }
    if (!ws || broken) return;
    bool done = false;
    // Gives the closing handshake half a second, then cancels the socket's operations so that the
    // loop below can end. The handler does nothing when the timer itself was cancelled.
    asio::steady_timer timer(ioc, std::chrono::milliseconds(500));
    timer.async_wait([this](beast::error_code e) {
      if (!e) beast::get_lowest_layer(*ws).socket().cancel();
    });
    relay::channel_io::async_close_step(*ws, StepDone{&done, nullptr, &timer});
    ioc.restart();
    // Waits for the open read as well as the close, so neither handler is left outstanding when
    // this returns normally.
    while (!(done && (!reading || read_done))) {
      if (ioc.run_one() == 0) break;
    }
    // Later reads and writes now fail, and a second close returns at once.
    broken = "the browser closed the connection";
  }

  ~Impl() {
    if (!ws) return;
    beast::error_code ec;
    beast::get_lowest_layer(*ws).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(*ws).socket().close(ec);
    // Cancelled handlers run so nothing refers to this session afterwards.
    ioc.restart();
    ioc.poll();
  }
};

// The constructor, destructor and moves are defined here because the unique_ptr needs the complete
// Impl type to destroy it.
CdpSession::CdpSession(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CdpSession::~CdpSession() = default;
CdpSession::CdpSession(CdpSession&&) noexcept = default;
CdpSession& CdpSession::operator=(CdpSession&&) noexcept = default;
std::uint64_t CdpSession::last_id() const { return impl_->last_id; }
std::size_t CdpSession::pending_count() const { return impl_->pending.size(); }

CdpResult<CdpSession> cdp_over_pipes(platform::UniqueFd to_browser, platform::UniqueFd from_browser,
                                     const CdpTimeouts& timeouts) {
  if (!to_browser || !from_browser) return fail("couldn't reach the browser: no DevTools pipe");
  auto impl = std::make_unique<CdpSession::Impl>();
  impl->timeouts = timeouts;
  impl->to_browser = std::move(to_browser);
  impl->from_browser = std::move(from_browser);
  return CdpSession(std::move(impl));
}

// Splits the address by hand, then connects and upgrades to a WebSocket, each step run to its end
// on the session's own io_context. An authority "box:81" with no slash after it gives host "box",
// port "81" and target "/"; without a colon the port is 80.
CdpResult<CdpSession> cdp_connect(std::string_view url, const CdpTimeouts& timeouts) {
  if (!url.starts_with("ws://")) return fail("the browser gave a bad DevTools address");
  const std::string_view rest = url.substr(5);
  const auto slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  const std::string target = slash == std::string_view::npos ? std::string("/") : std::string(rest.substr(slash));
  const auto colon = authority.rfind(':');
  std::string host(authority.substr(0, colon));
  const std::string port = colon == std::string_view::npos ? std::string("80") : std::string(authority.substr(colon + 1));
  // The resolver takes an IPv6 address without its brackets. The Host header further down uses the
  // unsplit authority, where brackets and port belong.
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  if (host.empty()) return fail("the browser gave a bad DevTools address");

  auto impl = std::make_unique<CdpSession::Impl>();
  impl->timeouts = timeouts;
  beast::error_code ec;
  tcp::resolver resolver(impl->ioc);
  // numeric_service means the port has to be a number; a service name is refused and not looked
  // up.
  auto found = resolver.resolve(host, port, tcp::resolver::numeric_service, ec);
  if (ec) return fail("couldn't reach the browser: " + ec.message());
  beast::tcp_stream stream(impl->ioc);
  stream.expires_after(timeouts.handshake);
  bool done = false;
  stream.async_connect(found, [&](beast::error_code e, const tcp::endpoint&) {
    ec = e;
    done = true;
  });
  relay::channel_io::run_until(impl->ioc, [&] { return done; });
  if (!done || ec) return fail("couldn't reach the browser: " + (ec ? ec.message() : std::string("no answer")));
  beast::error_code nodelay_ec;
  stream.socket().set_option(tcp::no_delay(true), nodelay_ec);  // a refusal only costs latency

  impl->ws.emplace(std::move(stream));
  PlainWs& s = *impl->ws;
  s.read_message_max(kCdpMessageMax);
  s.write_buffer_bytes(kCdpBufferBytes);
  // Keeps each command in one frame instead of letting the stream split it.
  s.auto_fragment(false);
  ws::stream_base::timeout t = ws::stream_base::timeout::suggested(beast::role_type::client);
  t.handshake_timeout = timeouts.handshake;
  // A browser may have nothing to say for a long time, so silence must not end the session. Only
  // the handshake keeps a time limit here.
  t.idle_timeout = ws::stream_base::none();
  t.keep_alive_pings = false;
  s.set_option(t);
  ws::response_type res;
  done = false;
  const std::string host_header = std::string(authority);
  relay::channel_io::async_handshake_step(s, res, host_header, target, StepDone{&done, &ec, nullptr});
  relay::channel_io::run_until(impl->ioc, [&] { return done; });
  if (!done || ec)
    return fail("couldn't open the browser's DevTools: " + (ec ? ec.message() : std::string("no answer")));
  // Lifts the deadline set before connecting; it would otherwise stay on the TCP stream and could
  // cut off later reads and writes.
  beast::get_lowest_layer(s).expires_never();
  return CdpSession(std::move(impl));
}

// Sends a command and returns its id without waiting. The answer then arrives like any other
// message, through cdp_next_message.
CdpResult<std::uint64_t> cdp_call(CdpSession& s, std::string_view method, const json::Value& params,
                                  const std::optional<std::string>& session_id) {
  auto& impl = s.impl();
  // Ids start at 1 and are used up even when the write fails, so no two commands of a session
  // share one.
  const std::uint64_t id = ++impl.last_id;
  if (auto w = impl.write_text(cdp_command_text(id, method, params, session_id)); !w)
    return std::unexpected(w.error());
  return id;
}

namespace {
// Events carry no id and so match nothing. The parser may store a number as signed or unsigned,
// hence two branches; the sign test comes first because -1 cast to unsigned would turn into a huge
// id.
bool is_reply_to(const json::Value& m, std::uint64_t id) {
  if (!m.is_object()) return false;
  auto it = m.find("id");
  if (it == m.end()) return false;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>() == id;
  if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    return v >= 0 && static_cast<std::uint64_t>(v) == id;
  }
  return false;
}
}  // namespace

CdpResult<json::Value> cdp_reply_result(CdpSession& s, std::string_view method, const json::Value& params,
                                        const std::optional<std::string>& session_id) {
  auto id = cdp_call(s, method, params, session_id);
  if (!id) return std::unexpected(id.error());
  auto& impl = s.impl();
  // One deadline covers the whole wait, however many other messages arrive. It is tested between
  // reads, so the last read can run past it by up to the read timeout.
  const auto deadline = Clock::now() + impl.timeouts.reply;
  while (Clock::now() < deadline) {
    auto m = impl.read_one(true);
    if (!m) return std::unexpected(m.error());
    if (!*m) continue;
    json::Value& v = **m;
    if (!is_reply_to(v, *id)) {
      // Kept in arrival order for cdp_next_message, so screencast frames and other events that
      // arrive during a call are not lost.
      impl.pending.push_back(std::move(v));
      continue;
    }
    if (auto e = v.find("error"); e != v.end()) {
      // Used when the error has no readable message, giving for example "Page.captureScreenshot:
      // refused".
      std::string text = "refused";
      if (e->is_object()) {
        auto msg = e->find("message");
        if (msg != e->end() && msg->is_string()) text = msg->get<std::string>();
      }
      return fail(std::string(method) + ": " + text);
    }
    auto r = v.find("result");
    // An answer with neither error nor result still counts as success and gives a null value.
    if (r == v.end()) return json::Value();
    return json::Value(std::move(*r));
  }
  return fail(std::string(method) + " got no answer");
}

CdpResult<std::optional<json::Value>> cdp_next_message(CdpSession& s, bool wait) {
  auto& impl = s.impl();
  // Queued messages came in before anything still unread, so taking them first keeps the order.
  // They are handed out even after the connection has broken.
  if (!impl.pending.empty()) {
    json::Value v = std::move(impl.pending.front());
    impl.pending.pop_front();
    return std::optional<json::Value>(std::move(v));
  }
  return impl.read_one(wait);
}

void cdp_close(CdpSession& s) { s.impl().close(); }

// Waits for the browser's answer, so a refused size is reported to the caller.
CdpResult<void> cdp_set_device_metrics(CdpSession& s, const std::string& page, const PreviewSize& size) {
  auto r = cdp_reply_result(s, "Emulation.setDeviceMetricsOverride", device_metrics_params(size), page);
  if (!r) return std::unexpected(r.error());
  return {};
}

// Success means the command was sent. A refusal by the browser shows up later as an ordinary
// message, not here.
CdpResult<void> cdp_start_screencast(CdpSession& s, const std::string& page, const PreviewSize& size) {
  auto r = cdp_call(s, "Page.startScreencast", screencast_params(size), page);
  if (!r) return std::unexpected(r.error());
  return {};
}

// A lost connection, a refusal and a timeout all come back as no image, without the reason.
std::optional<PreviewImage> cdp_capture_screenshot(CdpSession& s, const std::string& page) {
  auto r = cdp_reply_result(s, "Page.captureScreenshot", screenshot_params(), page);
  if (!r) return std::nullopt;
  return screenshot_from_result(*r);
}

std::optional<ScrollMetrics> cdp_layout_metrics(CdpSession& s, const std::string& page) {
  auto r = cdp_reply_result(s, "Page.getLayoutMetrics", json::Value::object(), page);
  if (!r) return std::nullopt;
  return layout_from_result(*r);
}

}  // namespace drav::live_preview
