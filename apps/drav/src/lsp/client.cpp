/*
 * Runs one language server as a child process and speaks framed JSON-RPC with it over its stdin
 * and stdout. Outgoing messages, from LspClient and from the reader thread, go through one channel
 * to the writer thread, which frames and writes them. The reader thread cuts the server's output
 * into messages, answers requests, and files responses by id and diagnostics by path in LspShared,
 * where other threads pick them up under its locks. Shutting down drops the client's sender and
 * hands the process group to a reaper thread, so the caller does not wait for the server.
 */
#include "lsp/client.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <charconv>
#include <chrono>
#include <thread>
#include <utility>

#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"

namespace drav::lsp {
namespace fs = std::filesystem;

LspReader::LspReader(Source source) : source_(std::move(source)), buf_(kLspReadBuffer) {}

// To be called only when pos_ has reached len_, since it overwrites the buffer. On an end or error
// both stay as they were, so the buffer still counts as empty.
bool LspReader::fill() {
  for (;;) {
    const long n = source_(buf_.data(), buf_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    return true;
  }
}

std::optional<std::string> LspReader::read_line() {
  std::string line;
  for (;;) {
    if (pos_ == len_ && !fill()) {
      if (line.empty()) return std::nullopt;
      return line;
    }
    const char* start = buf_.data() + pos_;
    const void* nl = std::memchr(start, '\n', len_ - pos_);
    const std::size_t take = nl ? static_cast<const char*>(nl) - start + 1 : len_ - pos_;
    // A header line has no business being this long; a server that sends one is not framing.
    if (line.size() + take > kMaxLspBody) return std::nullopt;
    line.append(start, take);
    pos_ += take;
    if (nl) return line;
  }
}

std::optional<std::string> LspReader::read_exact(std::size_t n) {
  std::string out;
  out.resize(n);
  std::size_t got = 0;
  while (got < n) {
    // Bytes left in the buffer after the headers belong to the body and are used up first; reading
    // from the source before that would put the body out of order.
    if (pos_ == len_) {
      // Large remainders go straight into the body, not through the buffer.
      if (n - got >= buf_.size()) {
        long r = source_(out.data() + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return std::nullopt;
        got += static_cast<std::size_t>(r);
        continue;
      }
      if (!fill()) return std::nullopt;
    }
    const std::size_t take = std::min(n - got, len_ - pos_);
    std::memcpy(out.data() + got, buf_.data() + pos_, take);
    pos_ += take;
    got += take;
  }
  return out;
}

// A missing length, a body over the limit or text that is not JSON all give none, and
// lsp_reader_thread stops at the first one. Nothing tries to find the next message boundary.
std::optional<json::Value> read_lsp_message(LspReader& reader) {
  std::size_t length = 0;
  bool have_length = false;
  for (;;) {
    auto line = reader.read_line();
    if (!line || !core::is_valid_utf8(*line)) return std::nullopt;
    const std::string_view t = core::trim_end(*line);
    if (t.empty()) break;
    if (t.size() >= 15 && t.starts_with("Content-Length:")) {
      std::string_view v = core::trim(t.substr(15));
      // from_chars accepts no leading plus, so one is removed first. The whole value must be
      // digits: "+42" gives 42, while "42x" leaves end short of the value and the length unset.
      // With repeated headers the last one counts.
      if (!v.empty() && v.front() == '+') v.remove_prefix(1);
      std::size_t n = 0;
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      have_length = !v.empty() && ec == std::errc{} && end == v.data() + v.size();
      length = have_length ? n : 0;
    }
  }
  if (!have_length || length > kMaxLspBody) return std::nullopt;
  auto body = reader.read_exact(length);
  if (!body) return std::nullopt;
  auto v = json::parse_value(*body);
  if (!v) return std::nullopt;
  return std::move(*v);
}

std::string frame_lsp_message(const json::Value& body) {
  const std::string text = json::write_value_text(body);
  return "Content-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text;
}

std::optional<LspDiagnostic> parse_diagnostic(const json::Value& v) {
  const json::Value* line = nullptr;
  if (v.is_object()) {
    auto r = v.find("range");
    if (r != v.end() && r->is_object()) {
      auto s = r->find("start");
      if (s != r->end() && s->is_object()) {
        auto l = s->find("line");
        if (l != s->end()) line = &*l;
      }
    }
  }
  if (!line || !(line->is_number_unsigned() || (line->is_number_integer() && line->get<std::int64_t>() >= 0)))
    return std::nullopt;
  auto m = v.find("message");
  if (m == v.end() || !m->is_string()) return std::nullopt;
  LspDiagnostic d;
  d.message = m->get<std::string>();
  d.line = line->get<std::uint64_t>() + 1;
  auto s = v.find("severity");
  if (s != v.end() && (s->is_number_unsigned() || (s->is_number_integer() && s->get<std::int64_t>() >= 0)))
    d.severity = s->get<std::uint64_t>();
  return d;
}

std::vector<LspDiagnostic> parse_diagnostics(const json::Value& array) {
  std::vector<LspDiagnostic> out;
  if (!array.is_array()) return out;
  for (const auto& e : array)
    if (auto d = parse_diagnostic(e)) out.push_back(std::move(*d));
  return out;
}

// One null per requested item, as the protocol wants the answer to match the items in number and
// order: 2 gives [null, null].
json::Value lsp_configuration_reply(std::size_t count) {
  json::Value a = json::Value::array();
  for (std::size_t i = 0; i < count; ++i) a.push_back(nullptr);
  return a;
}

std::string file_uri_from_path(const fs::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  // The unsigned type matters: a byte such as 0xC3 would be negative in a signed char, and c >> 4
  // would index outside kHex. Here it gives "%C3", and a space gives "%20".
  for (const unsigned char c : path.string()) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<fs::path> path_from_file_uri(std::string_view uri) {
  if (uri.size() < 7 || !uri.starts_with("file://")) return std::nullopt;
  uri.remove_prefix(7);
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(uri.size());
  for (std::size_t i = 0; i < uri.size(); ++i) {
    // An escape needs two hex digits after the percent sign, in upper or lower case; "%2F" becomes
    // "/". Anything else, such as "%zz" or a "%4" at the end, is kept as written.
    if (uri[i] == '%' && i + 2 < uri.size() + 0 && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
      out += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
      i += 2;
    } else {
      out += uri[i];
    }
  }
  return fs::path(out);
}

// Runs until every sender is gone, that of the client and that of the reader thread. A failed
// write is ignored, so the queue goes on draining, and closing fd gives the server its end of
// input.
void lsp_writer_thread(core::Receiver<json::Value> rx, int fd) {
  while (auto v = rx.recv()) (void)platform::write_all(fd, frame_lsp_message(*v));
  ::close(fd);
}

namespace {

std::optional<std::int64_t> message_id(const json::Value& m) {
  auto id = m.find("id");
  if (id == m.end()) return std::nullopt;
  if (id->is_number_integer() && !id->is_number_unsigned()) return id->get<std::int64_t>();
  if (id->is_number_unsigned() && id->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(id->get<std::uint64_t>());
  return std::nullopt;
}

json::Value notification(const std::string& method, json::Value params) {
  return json::Value{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

}  // namespace

// The kind of message follows from two fields: method alone is a notification, method with id a
// request from the server, id alone a response. Messages with neither are dropped.
void lsp_reader_thread(int fd, core::Sender<json::Value> tx, std::shared_ptr<LspShared> shared) {
  LspReader reader([fd](char* b, std::size_t n) { return static_cast<long>(::read(fd, b, n)); });
  while (auto m = read_lsp_message(reader)) {
    if (!m->is_object()) continue;
    const auto id = message_id(*m);
    auto mt = m->find("method");
    const bool has_method = mt != m->end() && mt->is_string();
    if (has_method && !id) {
      if (mt->get<std::string>() != "textDocument/publishDiagnostics") continue;
      const json::Value* params = m->contains("params") ? &(*m)["params"] : nullptr;
      std::string uri;
      if (params && params->is_object() && params->contains("uri") && (*params)["uri"].is_string())
        uri = (*params)["uri"].get<std::string>();
      auto path = path_from_file_uri(uri);
      if (!path) continue;
      std::vector<LspDiagnostic> list;
      if (params && params->is_object() && params->contains("diagnostics"))
        list = parse_diagnostics((*params)["diagnostics"]);
      std::lock_guard lock(shared->diagnostics_lock);
      shared->diagnostics_by_file[*path] = std::move(list);
    } else if (has_method && id) {
      json::Value result = nullptr;
      if (mt->get<std::string>() == "workspace/configuration") {
        std::size_t n = 1;
        auto p = m->find("params");
        if (p != m->end() && p->is_object() && p->contains("items") && (*p)["items"].is_array())
          n = (*p)["items"].size();
        result = lsp_configuration_reply(n);
      }
      (void)tx.send(json::Value{{"jsonrpc", "2.0"}, {"id", *id}, {"result", std::move(result)}});
    } else if (id) {
      // Id 1 belongs to the initialize request. The notice is queued before ready is set, so
      // whoever waits for ready() sends its own messages after it.
      if (*id == 1) {
        (void)tx.send(notification("initialized", json::Value::object()));
        shared->ready.store(true);
      }
      std::lock_guard lock(shared->responses_lock);
      shared->responses[*id] = std::move(*m);
    }
  }
  ::close(fd);
  shared->reader_ended.store(true);
}

namespace {

// Ends the server's whole group (language servers start workers of their own): TERM, then
// KILL after half a second, then the leader is reaped. Runs off the GUI thread.
void reap_server_group(pid_t pid) {
  ::kill(-pid, SIGTERM);
  // The wait ends early once the leader has exited, but the KILL below is sent either way, for
  // workers that outlived it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < deadline) {
    // With WNOHANG, waitid also succeeds when nothing has ended yet; the zeroed si_pid tells that
    // case apart.
    siginfo_t info{};
    // WNOWAIT keeps the leader a zombie, so its group id cannot be reused before the KILL.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void reap_server_group_later(pid_t pid) {
  if (!core::spawn_named("drav-lsp-reaper", [pid] { reap_server_group(pid); }))
    ::kill(-pid, SIGKILL);  // no thread to wait on: the group is ended at once, reaped by nobody
}

}  // namespace

Result<std::unique_ptr<LspClient>> LspClient::start(LspStart how) {
  auto cmd = platform::command_for_program(how.program, how.search_path);
  cmd.args(how.args)
      .current_dir(how.root)
      .own_process_group()
      // Drav ending before the reaper's KILL must not leave the server running.
      .parent_death_signal(SIGKILL)
      .set_stdin(platform::Stdio::piped())
      .set_stdout(platform::Stdio::piped())
      .set_stderr(platform::Stdio::null());
  auto child = cmd.spawn();
  if (!child) return std::unexpected(child.error());
  if (!child->stdin_pipe || !child->stdout_pipe) {
    ::kill(child->pid(), SIGKILL);
    (void)child->wait();
    return fail("the server has no input or output pipe");
  }
  std::unique_ptr<LspClient> c(new LspClient());
  c->pid_ = child->pid();
  c->server_name_ = how.server_name;
  c->shared_ = std::make_shared<LspShared>();
  auto [tx, rx] = core::make_channel<json::Value>(std::nullopt);
  // Queued before either thread runs, so the server reads it first.
  (void)tx.send(std::move(how.initialize));
  // From here the threads own the descriptors and close them when they end; release() keeps child
  // from closing them as well.
  const int in = child->stdin_pipe.release();
  const int out = child->stdout_pipe.release();
  if (!core::spawn_named("drav-lsp-writer",
                         [rx = std::move(rx), in]() mutable { lsp_writer_thread(std::move(rx), in); })) {
    ::close(in);
    ::close(out);
    // pid_ becomes -1 so that the destructor's lsp_shutdown finds nothing left to end.
    reap_server_group_later(std::exchange(c->pid_, -1));
    return fail("no thread could be started for the server");
  }
  if (!core::spawn_named("drav-lsp-reader", [out, tx, shared = c->shared_] { lsp_reader_thread(out, tx, shared); })) {
    ::close(out);
    // The writer thread already runs and closes its own descriptor. With writer_ set, the
    // destructor can queue shutdown and exit and then drop this sender, which lets that thread
    // end.
    c->writer_ = std::move(tx);
    return fail("no thread could be started for the server");  // the drop ends the server
  }
  c->writer_ = std::move(tx);
  // The reaper of lsp_shutdown waits for the process; the child record holds nothing more.
  return c;
}

LspClient::~LspClient() { lsp_shutdown(*this); }

// Ids start at 2 since initialize has 1. next_id_ and writer_ have no lock, so calls must all come
// from one thread. After lsp_shutdown an id is still handed out, but nothing is sent.
std::int64_t LspClient::request(const std::string& method, json::Value params) {
  const std::int64_t id = next_id_++;
  if (writer_)
    (void)writer_->send(
        json::Value{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
  return id;
}

void LspClient::notify(const std::string& method, json::Value params) {
  if (writer_) (void)writer_->send(notification(method, std::move(params)));
}

// None means not answered yet or already taken. An answer nobody takes stays in the map.
std::optional<json::Value> LspClient::take_response(std::int64_t id) {
  std::lock_guard lock(shared_->responses_lock);
  auto it = shared_->responses.find(id);
  if (it == shared_->responses.end()) return std::nullopt;
  json::Value v = std::move(it->second);
  shared_->responses.erase(it);
  return v;
}


std::int64_t lsp_request(LspClient& c, const std::string& method, json::Value params) {
  return c.request(method, std::move(params));
}
void lsp_notify(LspClient& c, const std::string& method, json::Value params) { c.notify(method, std::move(params)); }

json::Value lsp_position_params(const fs::path& path, std::uint32_t line, std::uint32_t character) {
  return json::Value{{"textDocument", {{"uri", file_uri_from_path(path)}}},
                     {"position", {{"line", line}, {"character", character}}}};
}

std::int64_t lsp_request_hover(LspClient& c, const fs::path& path, std::uint32_t line, std::uint32_t character) {
  return c.request("textDocument/hover", lsp_position_params(path, line, character));
}

std::int64_t lsp_request_completion(LspClient& c, const fs::path& path, std::uint32_t line, std::uint32_t character) {
  return c.request("textDocument/completion", lsp_position_params(path, line, character));
}

// A second call, such as the destructor's after an explicit one, returns at once. Both messages
// must be queued before writer_ is reset, as request and notify send nothing without it. Clearing
// pid_ keeps a later call from signalling an id that may have been reused.
void lsp_shutdown(LspClient& c) {
  if (c.pid_ <= 0) return;
  c.request("shutdown", nullptr);
  c.notify("exit", nullptr);
  c.writer_.reset();
  reap_server_group_later(c.pid_);
  c.pid_ = -1;
}

}  // namespace drav::lsp
