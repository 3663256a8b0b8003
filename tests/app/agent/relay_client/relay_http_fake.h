#pragma once
// An in-process fake relay on a loopback address (cpp-httplib): records every request and
// answers with a scripted status, or hangs until the test ends.
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace drav::relay::fake {

struct SeenRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
};

class FakeRelay {
 public:
  // Plain HTTP on `host`; with cert and key, HTTPS.
  explicit FakeRelay(std::string host = "127.0.0.1", const std::string& cert = {}, const std::string& key = {})
      : host_(std::move(host)) {
    if (cert.empty()) {
      server_ = std::make_unique<httplib::Server>();
    } else {
      server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    }
    server_->set_keep_alive_max_count(1000);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    port_ = server_->bind_to_any_port(host_);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeRelay() {
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
    server_->stop();
    thread_.join();
  }

  int port() const { return port_; }
  std::string base(const char* scheme = "http") const {
    return std::string(scheme) + "://" + host_ + ":" + std::to_string(port_);
  }

  // Status for a path (default 200 with body "ok"); 0 makes the server hang.
  void answer(const std::string& path, int status, std::string body = {}) {
    std::lock_guard lock(mu_);
    answers_[path] = {status, std::move(body)};
  }
  void redirect(const std::string& path, std::string location) {
    std::lock_guard lock(mu_);
    redirects_[path] = std::move(location);
  }

  std::vector<SeenRequest> seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  std::size_t count() {
    std::lock_guard lock(mu_);
    return seen_.size();
  }

 private:
  void handle(const httplib::Request& req, httplib::Response& res) {
    // Pooled connections would keep the server's workers waiting when it stops.
    res.set_header("Connection", "close");
    std::unique_lock lock(mu_);
    SeenRequest s{req.method, req.path, {}, req.body};
    for (const auto& [k, v] : req.headers) {
      std::string name = k;
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      s.headers[name] = v;
    }
    seen_.push_back(std::move(s));
    if (auto r = redirects_.find(req.path); r != redirects_.end()) {
      res.status = 302;
      res.set_header("Location", r->second);
      return;
    }
    auto it = answers_.find(req.path);
    const int status = it == answers_.end() ? 200 : it->second.first;
    if (status == 0) {
      cv_.wait(lock, [this] { return released_; });
      return;
    }
    res.status = status;
    res.set_content(it == answers_.end() ? "ok" : it->second.second, "text/plain");
  }

  std::string host_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
  std::map<std::string, std::pair<int, std::string>> answers_;
  std::map<std::string, std::string> redirects_;
  std::vector<SeenRequest> seen_;
};

// A bare listener that never accepts: a test asks whether anyone tried to connect.
class SilentListener {
 public:
  explicit SilentListener(const char* host) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, host, &addr.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  int port() const { return port_; }
  // True when a connection is waiting in the backlog.
  bool connection_attempted() {
    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return false;
    ::close(c);
    return true;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace drav::relay::fake
