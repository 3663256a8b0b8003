#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "support/temp_home.h"

namespace drav::test {

namespace {

void run(const std::string& cmd) {
  // The output is discarded, so a failure shows only through the exit status and the command named
  // in the exception.
  std::string full = cmd + " >/dev/null 2>&1";
  if (std::system(full.c_str()) != 0) throw std::runtime_error("command failed: " + cmd);
}

std::string q(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Makes a key and a signing request, then has the CA sign it. The CA's certificate and ca.key must
// already be in place, with ca.key in the same folder.
void make_server_cert(const std::filesystem::path& dir, const std::string& name, const std::string& cn,
                      const std::string& san, const TestCertificates& ca) {
  auto key = dir / (name + ".key");
  auto csr = dir / (name + ".csr");
  auto ext = dir / (name + ".ext");
  // The names go in as subjectAltName because that is where TLS clients look for the host. The
  // stream closes with this statement, before openssl reads the file.
  std::ofstream(ext) << "basicConstraints=CA:FALSE\n"
                        "keyUsage=critical,digitalSignature,keyEncipherment\n"
                        "extendedKeyUsage=serverAuth\n"
                        "subjectAltName="
                     << san << "\n";
  run("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + q(key) +
      " -out " + q(csr) + " -subj '/CN=" + cn + "'");
  run("openssl x509 -req -in " + q(csr) + " -CA " + q(ca.ca_cert) + " -CAkey " + q(dir / "ca.key") +
      " -CAcreateserial -days 2 -sha256 -extfile " + q(ext) + " -out " + q(dir / (name + ".pem")));
}

}  // namespace

const TestCertificates& test_certificates() {
  static TempDir dir;  // removed when the test process exits
  // Initialised after dir, so the folder exists before anything is written to it. If a command
  // throws, the static stays uninitialised and the next call tries again.
  static TestCertificates certs = [] {
    TestCertificates c;
    auto d = dir.path();
    c.ca_cert = d / "ca.pem";
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " +
        q(d / "ca.key") + " -out " + q(c.ca_cert) +
        " -days 2 -sha256 -subj '/CN=Drav Test CA' -addext basicConstraints=critical,CA:TRUE"
        " -addext keyUsage=critical,keyCertSign,cRLSign");
    make_server_cert(d, "server", "127.0.0.1", "IP:127.0.0.1,DNS:localhost", c);
    // Signed by the same CA, so a client that trusts it can object only to the host name.
    make_server_cert(d, "wrong", "wrong-host.invalid", "DNS:wrong-host.invalid", c);
    c.server_cert = d / "server.pem";
    c.server_key = d / "server.key";
    c.wrong_host_cert = d / "wrong.pem";
    c.wrong_host_key = d / "wrong.key";
    return c;
  }();
  return certs;
}

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {}

LoopbackServer::LoopbackServer(const std::filesystem::path& cert, const std::filesystem::path& key)
    : server_(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str())), https_(true) {
  if (!server_->is_valid()) throw std::runtime_error("TLS server could not load its certificate");
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::start() {
  // An idle kept-alive connection would hold stop() for the whole keep-alive
  // timeout; one request per connection keeps tests quick.
  server_->set_keep_alive_max_count(1);
  // Binding before the thread starts means port_ is settled by the time start() returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("could not bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits for the accept loop to run, so that a request or a stop() straight after start() meets a
  // running server. The wait gives up after 10 seconds without an error.
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LoopbackServer::stop() {
  // Makes stop() repeatable: a server never started, or already joined, has no thread to end.
  if (!thread_.joinable()) return;
  server_->stop();
  // The thread must be joined before the object goes, as destroying a joinable std::thread
  // terminates the process.
  thread_.join();
}

std::string LoopbackServer::url(std::string_view path) const {
  return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Lets the kernel pick a free port by binding port 0, reads the number back and closes the socket.
// Connections to it are then refused, as long as no other socket takes the port.
int closed_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace drav::test
