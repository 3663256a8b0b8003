// A whole journal file, as a crash or another program may leave it: the read never fails, a
// repaired journal reads back clean to the same records, and every non-blank line either reads
// (as a record or an ignorable line) before the tail or is in the quarantine file unchanged.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "agent/harness/log.h"
#include "drav/core/unicode.h"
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

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using drav::relay::LineParseKind;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(folder(), ec)) std::filesystem::remove(e.path(), ec);
  const auto path = folder() / "c.events.jsonl";
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

  auto first = drav::relay::read_turn_journal(path);
  if (!first) std::abort();
  const std::string quarantined = first->quarantined_to ? slurp(*first->quarantined_to) : std::string();

  // Every non-blank line: before the tail it reads and its record comes next; from the first
  // line that does not read (or is cut off without its line feed) it is the next quarantined line.
  std::size_t record = 0, q = 0, pos = 0;
  bool in_tail = false;
  while (pos < bytes.size()) {
    std::size_t nl = bytes.find('\n', pos);
    std::string_view line = bytes.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? bytes.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (drav::core::trim(line).empty()) continue;
    if (!in_tail && nl != std::string_view::npos && drav::core::is_valid_utf8(line)) {
      auto p = drav::relay::parse_journal_line(line);
      if (p.kind == LineParseKind::Record) {
        if (record >= first->records.size() || !(first->records[record] == *p.record)) std::abort();
        ++record;
        continue;
      }
      if (p.kind == LineParseKind::Ignorable) continue;
    }
    in_tail = true;
    if (quarantined.compare(q, line.size(), line) != 0 || quarantined.size() <= q + line.size() ||
        quarantined[q + line.size()] != '\n')
      std::abort();
    q += line.size() + 1;
  }
  if (record != first->records.size() || q != quarantined.size()) std::abort();
  if (in_tail != first->quarantined_to.has_value()) std::abort();

  auto again = drav::relay::read_turn_journal(path);
  if (!again || again->quarantined_to || !again->notices.empty()) std::abort();
  if (again->records.size() != first->records.size()) std::abort();
  for (std::size_t i = 0; i < first->records.size(); ++i)
    if (!(again->records[i] == first->records[i])) std::abort();
  return 0;
}
