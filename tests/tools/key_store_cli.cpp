// The product's key store driven from the command line, for tests that need a second process,
// a real Secret Service or a kill in the middle of writing.
//   key-store-cli put NAME VALUE     prints the put's answer (0, 2, 3)
//   key-store-cli get NAME           prints "present VALUE", "absent" or "refused", then the
//                                    file's value when the store has none ("file VALUE")
//   key-store-cli loop PREFIX N      stores PREFIX0..PREFIX{N-1} in turn, printing "ready" first
//   key-store-cli watch NAME         prints the name's value, then again on every line of stdin,
//                                    each time after "since MIN MAX": the least and most
//                                    milliseconds since the first answer's check
//   key-store-cli connector-key ID TEXT   stores a pasted key as the connector's sign-in ("ok" or the failure)
//   key-store-cli connector ID       prints the stored sign-in's access token, or "none"
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "agent/connectors/connector_catalogue.h"
#include "agent/mcp/connector_tokens.h"
#include "agent/mcp/key_store.h"

using namespace drav::agent::mcp;

namespace {
void show(const std::string& name) {
  CachedSecret got = keystore_get(name);
  switch (got.state) {
    case CachedSecret::State::present: std::cout << "present " << got.value << "\n"; break;
    case CachedSecret::State::absent: std::cout << "absent\n"; break;
    case CachedSecret::State::refused: std::cout << "refused\n"; break;
  }
  if (got.state != CachedSecret::State::present)
    if (auto v = keys_file_has(name)) std::cout << "file " << *v << "\n";
  std::cout.flush();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string cmd = argv[1], name = argv[2];
  if (cmd == "put" && argc == 4) {
    const std::string value = argv[3];
    const int answer = name.find(':') == std::string::npos ? keystore_put(name, value) : keystore_put_scoped(name, value);
    std::cout << answer << "\n";
    return 0;
  }
  if (cmd == "get") {
    show(name);
    return 0;
  }
  if (cmd == "loop" && argc == 4) {
    const int n = std::stoi(argv[3]);
    std::cout << "ready" << std::endl;
    for (int i = 0; i < n; ++i) (void)keystore_put_scoped(name + std::to_string(i % 8), "value-" + std::to_string(i));
    return 0;
  }
  if (cmd == "connector-key" && argc == 4) {
    install_connector_hooks();
    auto r = drav::connectors::save_connector_api_key(name, argv[3]);
    std::cout << (r ? std::string("ok") : r.error().message) << "\n";
    return 0;
  }
  if (cmd == "connector") {
    install_connector_hooks();
    auto t = drav::connectors::load_connector_token(name);
    std::cout << (t ? t->access_token : std::string("none")) << "\n";
    return 0;
  }
  if (cmd == "watch") {
    // The store's own check falls somewhere inside the first answer.
    using clock = std::chrono::steady_clock;
    const auto began = clock::now();
    show(name);
    const auto answered = clock::now();
    std::string line;
    while (std::getline(std::cin, line)) {
      const auto now = clock::now();
      auto ms = [&](clock::time_point since) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count();
      };
      std::cout << "since " << ms(answered) << " " << ms(began) << "\n";
      show(name);
    }
    return 0;
  }
  return 2;
}
