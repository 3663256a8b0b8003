// Task wire lines in both directions: any bytes read without a crash, and every accepted
// message writes back to a line that reads again as an equal message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "agent/mcp_serve/task_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::mcp_serve;
  std::string_view line(reinterpret_cast<const char*>(data), size);
  if (auto r = read_task_wire_report(line)) {
    auto back = read_task_wire_report(write_task_wire_report(*r));
    if (!back || !(*back == *r)) std::abort();
  }
  if (auto q = read_task_wire_request(line)) {
    auto back = read_task_wire_request(write_task_wire_request(*q));
    if (!back || !(*back == *q)) std::abort();
  }
  if (auto e = read_task_end_fields(line)) {
    auto back = read_task_end_fields(e->write_json());
    if (!back || !(*back == *e)) std::abort();
  }
  return 0;
}
