// A whole journal file, as a crash or another program may leave it: the read fails only for
// bytes that are not UTF-8 inside an ended line (and then changes nothing); otherwise it
// succeeds, and the journal it leaves reads back to the same records with no repair.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "agent/relay_client/turn_journal_reader.h"
#include "drav/core/utf8.h"

namespace {

const std::filesystem::path& folder() {
  static const std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "fuzz-journal-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    return std::filesystem::path(tmpl);
  }();
  return dir;
}

bool ended_lines_are_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  for (std::size_t nl; (nl = bytes.find('\n', pos)) != std::string_view::npos; pos = nl + 1) {
    std::string_view line = bytes.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!drav::core::is_valid_utf8(line)) return false;
  }
  return true;
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(folder(), ec)) std::filesystem::remove(e.path(), ec);
  const auto path = folder() / "c.events.jsonl";
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

  auto first = drav::relay::read_turn_journal(path);
  if (!ended_lines_are_utf8(bytes)) {
    if (first || slurp(path) != bytes) std::abort();
    return 0;
  }
  if (!first) std::abort();
  auto again = drav::relay::read_turn_journal(path);
  if (!again || again->quarantined_to || !again->notices.empty()) std::abort();
  if (again->records.size() != first->records.size()) std::abort();
  for (std::size_t i = 0; i < first->records.size(); ++i)
    if (!(again->records[i] == first->records[i])) std::abort();
  return 0;
}
