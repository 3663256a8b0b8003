#pragma once
// An in-process HTTP or HTTPS server on 127.0.0.1 with a free port, for tests
// of clients. Routes are set by the test; the server stops at scope end.
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace drav::test {

// A throw-away CA and two server certificates signed by it, made once per
// test process with the openssl command: one for 127.0.0.1 and localhost, one
// for another host name.
struct TestCertificates {
  std::filesystem::path ca_cert;
  std::filesystem::path server_cert, server_key;          // 127.0.0.1, localhost
  std::filesystem::path wrong_host_cert, wrong_host_key;  // wrong-host.invalid
};
const TestCertificates& test_certificates();

class LoopbackServer {
 public:
  // Plain HTTP.
  LoopbackServer();
  // HTTPS with the given certificate chain and key.
  LoopbackServer(const std::filesystem::path& cert, const std::filesystem::path& key);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Set routes before start().
  httplib::Server& routes() { return *server_; }

  // Binds 127.0.0.1 on a free port and serves in the background; returns once
  // it accepts connections.
  void start();
  void stop();

  int port() const { return port_; }
  bool https() const { return https_; }
  // "http://127.0.0.1:<port>" + path.
  std::string url(std::string_view path = "/") const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = -1;
  bool https_ = false;
};

// A port on 127.0.0.1 that nothing listens on (bound, then closed).
int closed_loopback_port();

}  // namespace drav::test
