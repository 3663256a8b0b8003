// Console bytes into the terminal grid, in 4 KiB slices with the lock taken per slice as
// the session's reader does. Comparator in the same run: a textbook emulator that
// dispatches one virtual call per byte and scrolls by moving every cell of the screen.
#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "drav/shell/ansi.h"
#include "drav/shell/output_pipeline.h"
#include "drav/shell/terminal.h"

namespace {

constexpr std::size_t kSlice = 4096;
constexpr std::size_t kPayload = 8u << 20;

std::string plain_lines() {
  std::string out;
  std::mt19937 rng(1);
  while (out.size() < kPayload) {
    std::size_t len = 20 + rng() % 60;
    for (std::size_t i = 0; i < len; ++i) out.push_back(static_cast<char>('a' + rng() % 26));
    out += "\r\n";
  }
  return out;
}

std::string sgr_heavy() {
  std::string out;
  std::mt19937 rng(2);
  while (out.size() < kPayload) {
    for (int w = 0; w < 8; ++w) {
      switch (rng() % 3) {
        case 0: out += "\x1b[" + std::to_string(30 + rng() % 8) + "m"; break;
        case 1: out += "\x1b[38;5;" + std::to_string(rng() % 256) + "m"; break;
        default:
          out += "\x1b[1;38;2;" + std::to_string(rng() % 256) + ";" + std::to_string(rng() % 256) + ";" +
                 std::to_string(rng() % 256) + "m";
      }
      std::size_t len = 3 + rng() % 8;
      for (std::size_t i = 0; i < len; ++i) out.push_back(static_cast<char>('a' + rng() % 26));
      out += "\x1b[0m ";
    }
    out += "\r\n";
  }
  return out;
}

// A full-screen program redrawing fields at addressed positions inside a scroll region.
std::string cursor_redraws() {
  std::string out;
  std::mt19937 rng(3);
  out += "\x1b[?1049h\x1b[2;23r";
  while (out.size() < kPayload) {
    out += "\x1b[" + std::to_string(1 + rng() % 24) + ";" + std::to_string(1 + rng() % 70) + "H";
    out += "\x1b[" + std::to_string(40 + rng() % 8) + "m";
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>('0' + rng() % 10));
    out += "\x1b[K\x1b[m";
    if (rng() % 16 == 0) out += "\x1b[23;1H\n";  // scroll the region
  }
  return out;
}

// ---- comparator -------------------------------------------------------------------

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void byte(unsigned char b) = 0;
};

// Per-byte state machine over a flat screen that memmoves on every scroll.
class NaiveTerminal final : public ByteSink {
 public:
  NaiveTerminal(int cols, int rows) : cols_(cols), rows_(rows), cells_(static_cast<std::size_t>(cols) * rows) {}

  void byte(unsigned char b) override {
    switch (state_) {
      case 0:
        if (b == 0x1b) {
          state_ = 1;
        } else if (b == '\r') {
          col_ = 0;
        } else if (b == '\n') {
          lf();
        } else if (b == '\b') {
          if (col_ > 0) --col_;
        } else if (b >= 0x20) {
          put(b);
        }
        break;
      case 1:
        if (b == '[') {
          state_ = 2;
          nparams_ = 0;
          params_[0] = 0;
          have_ = false;
        } else {
          state_ = 0;
        }
        break;
      case 2:
        if (b >= '0' && b <= '9') {
          params_[nparams_] = params_[nparams_] * 10 + (b - '0');
          have_ = true;
        } else if (b == ';') {
          if (nparams_ < 15) params_[++nparams_] = 0;
        } else if (b == '?') {
        } else if (b >= 0x40 && b <= 0x7e) {
          if (have_ || nparams_) ++nparams_;
          csi(b);
          state_ = 0;
        }
        break;
    }
  }

 private:
  struct C {
    std::uint32_t ch = ' ', fg = 0, bg = 0;
    std::uint8_t bold = 0;
  };
  void put(unsigned char b) {
    if (col_ >= cols_) {
      col_ = 0;
      lf();
    }
    cells_[static_cast<std::size_t>(row_) * cols_ + col_] = C{b, fg_, bg_, bold_};
    ++col_;
  }
  void lf() {
    if (row_ == bottom_) {
      // Move every row of the region up by one.
      std::memmove(&cells_[static_cast<std::size_t>(top_) * cols_], &cells_[static_cast<std::size_t>(top_ + 1) * cols_],
                   sizeof(C) * static_cast<std::size_t>(bottom_ - top_) * cols_);
      for (int c = 0; c < cols_; ++c) cells_[static_cast<std::size_t>(bottom_) * cols_ + c] = C{};
    } else if (row_ < rows_ - 1) {
      ++row_;
    }
  }
  int p(int i, int d) const { return i < nparams_ && params_[i] ? params_[i] : d; }
  void csi(unsigned char f) {
    switch (f) {
      case 'H': row_ = std::min(rows_ - 1, p(0, 1) - 1); col_ = std::min(cols_ - 1, p(1, 1) - 1); break;
      case 'K': for (int c = col_; c < cols_; ++c) cells_[static_cast<std::size_t>(row_) * cols_ + c] = C{' ', 0, bg_, 0}; break;
      case 'r': top_ = p(0, 1) - 1; bottom_ = std::min(rows_ - 1, p(1, rows_) - 1); row_ = col_ = 0; break;
      case 'm':
        if (nparams_ == 0) { fg_ = bg_ = 0; bold_ = 0; }
        for (int i = 0; i < nparams_; ++i) {
          int v = params_[i];
          if (v == 0) { fg_ = bg_ = 0; bold_ = 0; }
          else if (v == 1) bold_ = 1;
          else if (v >= 30 && v <= 37) fg_ = v - 29;
          else if (v >= 40 && v <= 47) bg_ = v - 39;
          else if ((v == 38 || v == 48) && i + 1 < nparams_) {
            std::uint32_t colour = 0;
            if (params_[i + 1] == 5 && i + 2 < nparams_) { colour = params_[i + 2] + 1; i += 2; }
            else if (params_[i + 1] == 2 && i + 4 < nparams_) {
              colour = 0x80000000u | (params_[i + 2] << 16) | (params_[i + 3] << 8) | params_[i + 4];
              i += 4;
            }
            (v == 38 ? fg_ : bg_) = colour;
          }
        }
        break;
      default: break;
    }
  }

  int cols_, rows_;
  std::vector<C> cells_;
  int row_ = 0, col_ = 0, top_ = 0, bottom_ = 23;
  std::uint32_t fg_ = 0, bg_ = 0;
  std::uint8_t bold_ = 0;
  int state_ = 0;
  std::uint32_t params_[16] = {};
  int nparams_ = 0;
  bool have_ = false;
};

// ---- benchmarks --------------------------------------------------------------------

const std::string& payload(int kind) {
  static const std::string kPayloads[] = {plain_lines(), sgr_heavy(), cursor_redraws()};
  return kPayloads[kind];
}

void BM_DravGrid(benchmark::State& state) {
  const std::string& bytes = payload(static_cast<int>(state.range(0)));
  std::mutex lock;
  for (auto _ : state) {
    drav::shell::Terminal term = drav::shell::terminal_new(80, 24);
    for (std::size_t i = 0; i < bytes.size(); i += kSlice) {
      std::lock_guard guard(lock);
      auto replies = drav::shell::terminal_feed(term, std::string_view(bytes).substr(i, kSlice));
      benchmark::DoNotOptimize(replies);
    }
    benchmark::DoNotOptimize(term.grid.generation);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_NaivePerByte(benchmark::State& state) {
  const std::string& bytes = payload(static_cast<int>(state.range(0)));
  std::mutex lock;
  for (auto _ : state) {
    NaiveTerminal naive(80, 24);
    ByteSink& sink = naive;
    for (std::size_t i = 0; i < bytes.size(); i += kSlice) {
      std::lock_guard guard(lock);
      std::size_t end = std::min(bytes.size(), i + kSlice);
      for (std::size_t k = i; k < end; ++k) sink.byte(static_cast<unsigned char>(bytes[k]));
    }
    benchmark::DoNotOptimize(naive);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// 0: plain lines, 1: SGR-heavy text, 2: cursor-addressed redraws.
BENCHMARK(BM_DravGrid)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaivePerByte)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
