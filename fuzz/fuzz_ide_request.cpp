// Editor request lines: any bytes give a request or one refusal whose text names a position
// inside the line, and the refusal's event is one line that reads back as JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agent/ide_session/ide_wire.h"
#include "drav/core/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::agent::ide;
  // The reader thread hands lines over already decoded and without their line feed.
  const std::string line = drav::core::from_utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  if (line.find('\n') != std::string::npos) return 0;
  auto r = Request::read(line);
  if (r) return 0;
  const auto at = r.error().message.rfind(" at line 1 column ");
  if (at == std::string::npos) std::abort();
  const auto column = std::strtoull(r.error().message.c_str() + at + 18, nullptr, 10);
  if (column > line.size() + 1) std::abort();
  const std::string event = IdeEvent(ev::Error{"bad_request", "not a Drav IDE request (" + r.error().message + ")"}).write();
  if (event.find('\n') != std::string::npos || !event.starts_with("{\"type\":\"error\",\"code\":\"bad_request\"")) std::abort();
  return 0;
}
