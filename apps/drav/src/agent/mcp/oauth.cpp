/*
 * Signs a connector in with the OAuth authorization code flow and PKCE. Discovery finds the
 * authorize and token endpoints, from the entry itself or from published metadata; oauth_sign_in
 * then listens on a loopback port, sends the browser to the authorize URL and waits for the
 * redirect. The random state ties that redirect to this attempt, and the verifier, whose hash went
 * out in the URL, goes along with the code in the exchange. Tokens are saved before the browser is
 * told of success, and the sources are refreshed last.
 */
#include "agent/mcp/oauth.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "agent/mcp/connector_tokens.h"
#include "agent/mcp/http.h"
#include "agent/mcp/messages.h"
#include "agent/mcp/sources.h"
#include "drav/platform/command.h"
#include "drav/platform/opener.h"
#include "drav/core/http_client.h"
#include "drav/core/json/value.h"
#include "drav/core/sha256.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/credential_store.h"

namespace drav::agent::mcp {
using Json = json::Value;

namespace {

// Closes its descriptor when it goes out of scope, which covers the many early returns. It must
// not be copied, or both copies would close the same number.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

struct UrlParts {
  std::string origin;
  std::string path;  // trailing "/" removed
};

// Splits a URL so that well-known paths can be set between origin and path. The scheme is
// lower-cased, user info before '@' and a default port are dropped, and query and fragment are
// cut: "/mcp/?x=1" leaves the path "/mcp", and "/" leaves an empty one.
std::optional<UrlParts> url_parts(std::string_view url) {
  const auto s = url.find("://");
  if (s == std::string_view::npos || s == 0) return std::nullopt;
  const std::string scheme = core::ascii_lower(url.substr(0, s));
  std::string_view rest = url.substr(s + 3);
  const auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return std::nullopt;
  std::string host(authority), port;
  // A ']' after the last colon means that colon lies inside a bracketed IPv6 host without a port,
  // so the host stays whole.
  if (auto colon = authority.rfind(':'); colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    host = std::string(authority.substr(0, colon));
    port = std::string(authority.substr(colon + 1));
  }
  const bool default_port = port.empty() || (scheme == "https" && port == "443") || (scheme == "http" && port == "80");
  UrlParts p;
  p.origin = scheme + "://" + host + (default_port ? "" : ":" + port);
  if (end != std::string_view::npos && rest[end] == '/') {
    std::string_view path = rest.substr(end);
    path = path.substr(0, path.find_first_of("?#"));
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    p.path = std::string(path);
  }
  return p;
}

// A list without a single string gives nullopt, not an empty vector, so the caller can take any
// value as "at least one server" and otherwise try the next address.
std::optional<std::vector<std::string>> servers_of(const Json& doc) {
  if (!doc.is_object()) return std::nullopt;
  auto it = doc.find("authorization_servers");
  if (it == doc.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& s : *it)
    if (s.is_string()) out.push_back(s.get<std::string>());
  if (out.empty()) return std::nullopt;
  return out;
}

// Encodes `n` random bytes: 32 bytes become 43 characters and 16 become 22. getrandom may be
// interrupted or return fewer bytes than asked, hence the loop. The raw bytes are wiped once
// encoded.
std::string random_b64(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t got = 0; got < n;) {
    const ssize_t r = ::getrandom(bytes.data() + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no secure randomness: a sign-in without it would be guessable
    }
    got += static_cast<std::size_t>(r);
  }
  std::string out = base64url(bytes);
  platform::wipe_secret(bytes);
  return out;
}

std::string html_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

constexpr std::string_view kConnectedPage =
    "<!doctype html><meta charset=utf-8><title>Connected</title><body style=\"font:16px "
    "system-ui;padding:3rem;color:#222\"><h1 style=\"font-size:1.25rem\">Connected \xE2\x80\x94 you can close this "
    "tab.</h1><p style=\"color:#666\">Drav has your sign-in. Nothing else was shared.</p>";

// The failure text can hold words taken from the callback's query, so it is escaped before it
// enters the page. It is cut to 80 characters first; cutting afterwards could split an entity such
// as "&amp;".
void answer_browser(int fd, bool ok, std::string_view failure) {
  std::string body = ok ? std::string(kConnectedPage)
                        : "<!doctype html><meta charset=utf-8><title>Not connected</title><body style=\"font:16px "
                          "system-ui;padding:3rem;color:#222\"><h1 style=\"font-size:1.25rem\">Not connected</h1><p>" +
                              html_escape(core::truncate_chars(failure, 80)) + "</p>";
  std::string head = std::string("HTTP/1.1 ") + (ok ? "200 OK" : "400 Bad Request") +
                     "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nConnection: close\r\n\r\n";
  // MSG_NOSIGNAL keeps a browser that has already closed the connection from raising SIGPIPE in
  // this process; the result of the send is ignored.
  const std::string all = head + body;
  (void)!::send(fd, all.data(), all.size(), MSG_NOSIGNAL);
}

// '+' becomes a space before the percent escapes are decoded, so an escaped plus survives:
// "a%2Bb+c" gives "a+b c". An incomplete or non-hex escape such as "%4" stays as written. UTF-8 is
// repaired at the end because escapes can spell arbitrary bytes.
std::string query_decode(std::string_view v) {
  std::string s(v);
  for (char& c : s)
    if (c == '+') c = ' ';
  std::string out;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      const int hi = i + 1 < s.size() ? hex(s[i + 1]) : -1;
      const int lo = i + 2 < s.size() ? hex(s[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return core::from_utf8_lossy(out);
}

struct Callback {
  std::string code, state, error;
  bool has_state = false;
};

// Reads the query of the request target. Names are compared undecoded, other names are ignored,
// and a repeated name keeps its last value. Without a '?' every field stays empty, and the
// caller's state comparison then refuses it.
Callback parse_callback(std::string_view target) {
  Callback cb;
  const auto q = target.find('?');
  if (q == std::string_view::npos) return cb;
  std::string_view query = target.substr(q + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const auto eq = piece.find('=');
    std::string_view name = piece.substr(0, eq);
    std::string value = eq == std::string_view::npos ? std::string() : query_decode(piece.substr(eq + 1));
    if (name == "code") cb.code = std::move(value);
    else if (name == "state") cb.state = std::move(value), cb.has_state = true;
    else if (name == "error") cb.error = std::move(value);
  }
  return cb;
}

// Stands in for the browser: following redirects brings it back to the loopback callback. It runs
// on a thread of its own because the signing-in thread must be free to accept that request.
void autopilot_fetch(std::string url) {
  core::HttpClientOptions o;
  o.total_timeout = std::chrono::milliseconds(20'000);
  o.follow_redirects = true;
  core::HttpClient client(o);
  (void)client.get(std::move(url));
  core::release_thread_http();
}

// The desktop's opener, unless the person switched external opening off.
std::optional<std::string> open_in_browser(const std::string& url) {
  // Here a text means failure and nullopt means the opener ended with success.
  if (platform::external_open_disabled()) return std::string("opening links is switched off (DRAV_DISABLE_EXTERNAL_OPEN)");
  platform::Command cmd("xdg-open");
  cmd.arg(url).scrub_secrets();
  auto out = cmd.output();
  if (!out) return out.error().message.empty() ? std::string("xdg-open could not start") : out.error().message;
  if (!out->status.success()) return "xdg-open ended with exit code " + std::to_string(out->status.code());
  return std::nullopt;
}

}  // namespace

// The URL alphabet of base64 without '=' padding, as PKCE requires. A remainder of one byte gives
// two characters and of two bytes three: "M" becomes "TQ" and "Ma" becomes "TWE".
std::string base64url(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    if (rest == 2) out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

// Leaves only the unreserved characters of RFC 3986, so a space becomes "%20" and not '+'. The
// loop variable is unsigned so that bytes from 0x80 up index kHex within 0 to 15.
std::string oauth_percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
        c == '~')
      out += static_cast<char>(c);
    else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Finds the parameter in a WWW-Authenticate header. The search runs on a lower-cased copy, but the
// value is cut from the original at the same offsets, because the case of a URL path matters.
std::optional<std::string> resource_metadata_of(std::string_view header) {
  const std::string lowered = core::ascii_lower(header);
  constexpr std::string_view kWord = "resource_metadata";
  for (std::size_t at = lowered.find(kWord); at != std::string::npos; at = lowered.find(kWord, at + 1)) {
    std::size_t i = at + kWord.size();
    auto skip_ws = [&] {
      while (i < header.size() && (header[i] == ' ' || header[i] == '\t')) ++i;
    };
    skip_ws();
    // A hit not followed by '=' is no parameter, so the search goes on to the next one; an
    // unclosed quote or an empty value does the same.
    if (i >= header.size() || header[i] != '=') continue;
    ++i;
    skip_ws();
    std::string value;
    if (i < header.size() && header[i] == '"') {
      const auto close = header.find('"', i + 1);
      if (close == std::string_view::npos) continue;
      value = std::string(header.substr(i + 1, close - i - 1));
    } else {
      const auto stop = header.find_first_of(" ,;", i);
      value = std::string(header.substr(i, stop == std::string_view::npos ? std::string_view::npos : stop - i));
    }
    std::string t(core::trim(value));
    if (!t.empty()) return t;
  }
  return std::nullopt;
}

// Works in stages: endpoints set in the entry are used as they are; otherwise the connector's
// metadata names its sign-in servers, and their metadata names the endpoints. `failure` holds the
// latest reason, so the error speaks of the last attempt that set one.
Result<OAuthEndpoints> discover_oauth_endpoints(const ConnectorEntry& entry) {
  if (entry.oauth.authorize_url && entry.oauth.token_url)
    return OAuthEndpoints{*entry.oauth.authorize_url, *entry.oauth.token_url};
  const core::HttpClient client = oauth_http_client();
  std::string failure = "no .well-known/oauth-protected-resource at that endpoint";
  std::optional<std::vector<std::string>> servers;
  if (auto p = url_parts(entry.endpoint)) {
    std::vector<std::string> tries;
    // The well-known part goes between origin and path: an endpoint path "/mcp" is tried as
    // "/.well-known/oauth-protected-resource/mcp", then without the path.
    if (!p->path.empty()) tries.push_back(p->origin + "/.well-known/oauth-protected-resource" + p->path);
    tries.push_back(p->origin + "/.well-known/oauth-protected-resource");
    for (const auto& u : tries) {
      auto doc = fetch_oauth_metadata(client, u);
      if (!doc) {
        failure = doc.error().message;
        continue;
      }
      if ((servers = servers_of(doc->get()))) break;
      failure = "the connector's metadata names no authorization server";
    }
  }
  // With no metadata at the usual places, an initialize request is sent without a token, since the
  // server's refusal may name the metadata address in its WWW-Authenticate header. A value from
  // checked_mcp_url means the address was refused, so the probe needs an empty one.
  if (!servers && !checked_mcp_url(entry.endpoint)) {
    core::HttpRequest probe;
    probe.method = "POST";
    probe.url = entry.endpoint;
    probe.headers = {{"Content-Type", "application/json"},
                     {"Accept", "application/json, text/event-stream"},
                     {"MCP-Protocol-Version", std::string(kHttpProtocol)}};
    probe.body = initialize_request(kHttpProtocol);
    if (auto res = client.send(probe)) {
      auto h = res->header("www-authenticate");
      bool visible = h.has_value();
      // A header with control bytes or bytes beyond printable ASCII is ignored as a whole; tabs
      // are allowed.
      if (h)
        for (unsigned char c : *h)
          if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) visible = false;
      if (visible)
        if (auto meta = resource_metadata_of(*h); meta && !checked_mcp_url(*meta)) {
          auto doc = fetch_oauth_metadata(client, *meta);
          if (!doc) failure = doc.error().message;
          else servers = servers_of(doc->get());
        }
    }
  }
  if (!servers) return fail(failure);
  // From here a failure concerns the sign-in server, so the reason from the first stage is
  // replaced.
  failure = "the sign-in server publishes no metadata";
  for (const auto& s : *servers) {
    auto p = url_parts(s);
    if (!p) continue;
    std::vector<std::string> tries;
    // OAuth metadata puts the issuer's path after the well-known part, OpenID puts it before: for
    // "/t1" that is "/.well-known/oauth-authorization-server/t1" and
    // "/t1/.well-known/openid-configuration". The forms without the path follow.
    if (!p->path.empty()) {
      tries.push_back(p->origin + "/.well-known/oauth-authorization-server" + p->path);
      tries.push_back(p->origin + p->path + "/.well-known/openid-configuration");
    }
    tries.push_back(p->origin + "/.well-known/oauth-authorization-server");
    tries.push_back(p->origin + "/.well-known/openid-configuration");
    for (const auto& u : tries) {
      auto doc = fetch_oauth_metadata(client, u);
      if (!doc) {
        failure = doc.error().message;
        continue;
      }
      const Json& d = doc->get();
      auto a = d.is_object() ? d.find("authorization_endpoint") : d.end();
      auto t = d.is_object() ? d.find("token_endpoint") : d.end();
      if (d.is_object() && a != d.end() && a->is_string() && t != d.end() && t->is_string())
        return OAuthEndpoints{a->get<std::string>(), t->get<std::string>()};
      failure = "the sign-in metadata names no authorization and token endpoint";
    }
  }
  return fail(failure);
}

// Blocks until the sign-in succeeds, fails, is cancelled or passes its deadline. On success it
// returns the nonzero value from save_oauth_tokens.
Result<int> oauth_sign_in(const ConnectorEntry& entry, const std::atomic<bool>& cancel,
                          const SignInOptions& options) {
  if (core::trim(entry.oauth.client_id).empty())
    return fail(entry.name + " is not ready to connect yet \xE2\x80\x94 it has no sign-in id");
  auto endpoints = discover_oauth_endpoints(entry);
  if (!endpoints) return std::unexpected(endpoints.error());
  // A page that is not https (file:, calc:, a remote http:) is never handed to the opener.
  if (checked_mcp_url(endpoints->authorization_endpoint))
    return fail("the sign-in server's authorization URL is not https");

  // The listener is bound and listening before the browser opens, so a quick redirect waits in the
  // backlog instead of being refused. It is bound to loopback, which other machines cannot reach.
  Fd listener{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free one; getsockname then reads which it was.
  addr.sin_port = 0;
  if (listener.fd < 0 || ::bind(listener.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener.fd, 8) != 0)
    return fail("could not open a local port for the sign-in");
  socklen_t len = sizeof addr;
  if (::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return fail("could not read the local port");
  // The same string goes into the authorize URL and the token exchange, because OAuth has the
  // server compare the two.
  const std::string redirect = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/callback";

  // Only the SHA-256 of the verifier goes into the browser's URL; the verifier itself is held back
  // for the exchange, so a code caught on its way cannot be redeemed without it. The hash covers
  // the encoded text, not the raw random bytes.
  platform::SecretString verifier(random_b64(32));
  const auto digest = core::sha256(verifier.str());
  const std::string challenge = base64url(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
  const std::string state = random_b64(16);

  const std::string& auth = endpoints->authorization_endpoint;
  std::string scopes;
  for (const auto& s : entry.oauth.scopes) scopes += (scopes.empty() ? "" : " ") + s;
  if (entry.oauth.scopes.empty()) scopes = "openid";
  // An authorize endpoint that already has a query is extended with '&'. The challenge and state
  // need no encoding, as base64url uses only unreserved characters.
  const std::string url = auth + (auth.find('?') != std::string::npos ? "&" : "?") +
                          "response_type=code&client_id=" + oauth_percent_encode(entry.oauth.client_id) +
                          "&redirect_uri=" + oauth_percent_encode(redirect) + "&code_challenge=" + challenge +
                          "&code_challenge_method=S256&state=" + state + "&resource=" +
                          oauth_percent_encode(entry.endpoint) + "&scope=" + oauth_percent_encode(scopes);

  const char* autopilot = std::getenv("DRAV_TEST_OAUTH_AUTOPILOT");
  if (autopilot && std::string_view(autopilot) == "1") {
    core::spawn_named_or_log("oauth-autopilot", [url] { autopilot_fetch(url); });
  } else if (options.open) {
    if (auto err = options.open(url))
      return fail("could not open your browser: " + std::string(core::truncate_chars(*err, 80)));
  } else if (auto err = open_in_browser(url)) {
    return fail("could not open your browser: " + std::string(core::truncate_chars(*err, 80)));
  }

  const auto deadline = std::chrono::steady_clock::now() + options.deadline;
  // accept must not block, or the loop could not look at `cancel` and the deadline between polls.
  const int flags = ::fcntl(listener.fd, F_GETFL);
  if (flags < 0 || ::fcntl(listener.fd, F_SETFL, flags | O_NONBLOCK) != 0)
    return fail("could not listen for the sign-in");
  for (;;) {
    if (cancel.load()) return fail("cancelled");
    if (std::chrono::steady_clock::now() >= deadline)
      return fail("Connection cancelled \xE2\x80\x94 the sign-in was not finished in 5 minutes");
    Fd conn{::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC)};
    if (conn.fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        std::this_thread::sleep_for(options.poll);
        continue;
      }
      return fail("the sign-in listener stopped");
    }
    const int cflags = ::fcntl(conn.fd, F_GETFL);
    // The accepted socket is made blocking, with a 5 second receive limit, so a connection that
    // sends nothing fails its recv and the loop returns to its checks.
    if (cflags >= 0) (void)::fcntl(conn.fd, F_SETFL, cflags & ~O_NONBLOCK);
    timeval tv{5, 0};
    ::setsockopt(conn.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string line;
    char buf[8192];
    // Only the request line matters, so reading stops at the first newline. Asking for at most the
    // space left keeps `line` within 8192 bytes; after a timeout or a close, whatever arrived is
    // parsed.
    while (line.find('\n') == std::string::npos && line.size() < sizeof buf) {
      const ssize_t n = ::recv(conn.fd, buf, sizeof buf - line.size(), 0);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    line = line.substr(0, line.find('\n'));
    // The words are views into `line`, which must stay unchanged while they are used. In "GET
    // /callback?code=a HTTP/1.1" the target is words[1].
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < line.size();) {
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      const std::size_t s = i;
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      if (i > s) words.emplace_back(line.data() + s, i - s);
    }
    // Browsers may ask for other things, such as an icon; they get a 404 and the wait goes on. A
    // connection that sent no line gets no answer.
    if (words.size() < 2 || !words[1].starts_with("/callback")) {
      if (!line.empty()) {
        static constexpr std::string_view k404 = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!::send(conn.fd, k404.data(), k404.size(), MSG_NOSIGNAL);
      }
      continue;
    }
    Callback cb = parse_callback(words[1]);
    // A callback that does not carry our state is someone else's: it may not end the wait.
    if (cb.state != state) {
      answer_browser(conn.fd, false, "that sign-in did not come from Drav \xE2\x80\x94 it was ignored");
      continue;
    }
    // From here the state has matched, so a failure ends the sign-in instead of being skipped. The
    // error is looked at before the code, so a refusal is reported as such and not as a missing
    // code.
    std::optional<std::string> failure;
    if (cb.error == "access_denied") failure = "you declined the sign-in";
    else if (!cb.error.empty()) failure = "the sign-in was refused (" + std::string(core::truncate_chars(cb.error, 80)) + ")";
    else if (cb.code.empty()) failure = "the sign-in returned no code";
    if (failure) {
      answer_browser(conn.fd, false, *failure);
      return fail(*failure);
    }
    // The browser hears "Connected" only once the tokens are safely stored.
    auto tokens = oauth_exchange_code(endpoints->token_endpoint, entry.oauth.client_id, cb.code, redirect, verifier.str(),
                                      entry.endpoint);
    // The code has served its purpose after the exchange, so it is wiped on success and failure
    // alike.
    platform::wipe_secret(cb.code);
    if (!tokens) {
      answer_browser(conn.fd, false, tokens.error().message);
      return std::unexpected(tokens.error());
    }
    const int stored = save_oauth_tokens(entry.id, *tokens);
    if (stored == 0) {
      const std::string text = "the sign-in could not be saved on this computer";
      answer_browser(conn.fd, false, text);
      return fail(text);
    }
    answer_browser(conn.fd, true, {});
    ::close(listener.fd);
    // Marks the descriptor as closed, so that the destructor does not close the number again after
    // another thread may have been given it.
    listener.fd = -1;
    // Comes after the save, so that the refresh can find the new tokens.
    refresh_mcp_sources();
    return stored;
  }
}

}  // namespace drav::agent::mcp
