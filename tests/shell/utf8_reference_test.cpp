// Seeded printable streams with valid characters and broken sequences mixed in, decoded by
// the terminal grid and by the output pipeline, compared with Python's
// bytes.decode("utf-8", "replace") of the same bytes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "drav/shell/ansi.h"
#include "drav/shell/block.h"
#include "drav/shell/output_pipeline.h"
#include "drav/shell/terminal.h"

using namespace drav::shell;

namespace {

constexpr int kStreams = 400;
constexpr std::uint16_t kCols = 1000;

void append_code_point(std::string& out, std::uint32_t cp) { drav::core::append_utf8(out, cp); }

// Printable only: no C0 controls, no DEL, no ESC, so the grid's first row holds the whole text.
std::string printable_stream(std::mt19937& rng) {
  static const std::uint8_t kBroken[] = {0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                                         0xE1, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
  std::string out;
  const int pieces = 1 + static_cast<int>(rng() % 60);
  for (int i = 0; i < pieces; ++i) {
    switch (rng() % 6) {
      case 0:
      case 1:
        out.push_back(static_cast<char>(0x21 + rng() % 94));
        break;
      case 2:
        append_code_point(out, 0xA0 + rng() % (0x800 - 0xA0));
        break;
      case 3: {
        std::uint32_t cp = 0x800 + rng() % (0x10000 - 0x800);
        if (cp >= 0xD800 && cp <= 0xDFFF) cp -= 0x800;
        append_code_point(out, cp);
        break;
      }
      case 4:
        append_code_point(out, 0x10000 + rng() % (0x110000 - 0x10000));
        break;
      default: {
        // A broken piece: one to three bytes from the edges of the valid ranges.
        const int n = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < n; ++k) out.push_back(static_cast<char>(kBroken[rng() % std::size(kBroken)]));
      }
    }
  }
  // A final ASCII byte ends any incomplete sequence the same way for every decoder.
  out.push_back('.');
  return out;
}

std::string read_reference(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

struct Reference {
  std::vector<std::string> inputs;
  std::vector<std::string> decoded;
};

// Python decodes every stream; the files go away afterwards.
const Reference& reference() {
  static const Reference ref = [] {
    Reference r;
    std::mt19937 rng(20261217);
    const auto dir = std::filesystem::temp_directory_path() / ("drav-utf8-ref-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (int i = 0; i < kStreams; ++i) {
      r.inputs.push_back(printable_stream(rng));
      std::ofstream(dir / std::to_string(i), std::ios::binary) << r.inputs.back();
    }
    const std::string cmd =
        "/usr/bin/python3 -c \"import sys,pathlib\nd=pathlib.Path(sys.argv[1])\nfor i in range(int(sys.argv[2])):\n"
        "  (d/(str(i)+'.out')).write_bytes((d/str(i)).read_bytes().decode('utf-8','replace').encode())\" " +
        dir.string() + " " + std::to_string(kStreams);
    if (std::system(cmd.c_str()) == 0) {
      for (int i = 0; i < kStreams; ++i) r.decoded.push_back(read_reference(dir / (std::to_string(i) + ".out")));
    }
    std::filesystem::remove_all(dir);
    return r;
  }();
  return ref;
}

// Cut points for one stream: random chunk sizes of 1 to 7 bytes.
std::vector<std::string_view> chunks(std::string_view s, std::mt19937& rng) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = std::min<std::size_t>(1 + rng() % 7, s.size() - i);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

TEST(Utf8Reference, GridTextMatchesPythonOnRandomPrintableStreams) {
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/python3"));
  const Reference& ref = reference();
  ASSERT_EQ(ref.decoded.size(), ref.inputs.size());
  std::mt19937 rng(5);
  for (std::size_t i = 0; i < ref.inputs.size(); ++i) {
    ASSERT_LT(drav::core::char_count(ref.decoded[i]), kCols) << "stream " << i << " does not fit one row";
    Terminal whole = terminal_new(kCols, 2);
    terminal_feed(whole, ref.inputs[i]);
    EXPECT_EQ(row_texts(whole.grid, 0, 1).front(), ref.decoded[i]) << "stream " << i << " in one read";
    Terminal cut = terminal_new(kCols, 2);
    for (auto piece : chunks(ref.inputs[i], rng)) terminal_feed(cut, piece);
    EXPECT_EQ(row_texts(cut.grid, 0, 1).front(), ref.decoded[i]) << "stream " << i << " in small reads";
  }
}

TEST(Utf8Reference, OutputPipelineTextMatchesPythonOnRandomPrintableStreams) {
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/python3"));
  const Reference& ref = reference();
  ASSERT_EQ(ref.decoded.size(), ref.inputs.size());
  std::mt19937 rng(6);
  for (std::size_t i = 0; i < ref.inputs.size(); ++i) {
    std::string carry;
    CommandBlock block = block_new(1, "cat", "/");
    for (auto piece : chunks(ref.inputs[i], rng)) block_append_output(block, decode_utf8_lossy_chunk(carry, piece));
    EXPECT_TRUE(carry.empty()) << "stream " << i;
    EXPECT_EQ(block.output, ref.decoded[i]) << "stream " << i;
    EXPECT_EQ(strip_ansi(block.output), ref.decoded[i]) << "stream " << i;
  }
}

}  // namespace
