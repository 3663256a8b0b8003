#pragma once
// Shared checks of the PDF tests: the real poppler and qpdf tools on every file made, and
// the folder where the files are kept for a look afterwards.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_dirs.h"

namespace drav::test {

inline std::filesystem::path pdf_out_dir() {
  std::filesystem::path dir = std::filesystem::path(DRAV_BINARY_DIR) / "tests" / "out" / "pdf";
  std::filesystem::create_directories(dir);
  return dir;
}

struct Captured {
  int status = -1;
  std::string output;
};

inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

inline Captured capture(const std::string& command) {
  Captured c;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return c;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) c.output.append(buf, n);
  c.status = ::pclose(p);
  return c;
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// `qpdf --check` passes (exit 0, or 3 for warnings only).
inline bool qpdf_ok(const std::filesystem::path& pdf, std::string* report = nullptr) {
  Captured c = capture("qpdf --check " + shell_quote(pdf.string()));
  if (report) *report = c.output;
  return c.status == 0;
}

inline std::string pdf_text(const std::filesystem::path& pdf) {
  return capture("pdftotext -layout " + shell_quote(pdf.string()) + " -").output;
}

inline std::string pdf_fonts(const std::filesystem::path& pdf) {
  return capture("pdffonts " + shell_quote(pdf.string())).output;
}

inline int pdf_pages(const std::filesystem::path& pdf) {
  Captured c = capture("pdfinfo " + shell_quote(pdf.string()));
  auto at = c.output.find("Pages:");
  if (at == std::string::npos) return -1;
  return std::stoi(c.output.substr(at + 6));
}

// The first page of a PDF as pdftoppm renders it at 150 dpi (into `stem`.ppm), as packed
// 0xRRGGBB pixels; empty when it cannot.
inline std::vector<std::uint32_t> first_page_pixels(const std::filesystem::path& pdf, const std::filesystem::path& stem) {
  std::vector<std::uint32_t> out;
  if (capture("pdftoppm -r 150 -f 1 -l 1 -singlefile " + shell_quote(pdf.string()) + " " + shell_quote(stem.string()))
          .status != 0)
    return out;
  const std::string bytes = read_bytes(stem.string() + ".ppm");
  std::istringstream in(bytes);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255 || w <= 0 || h <= 0) return out;
  for (std::size_t i = std::size_t(in.tellg()); i + 2 < bytes.size(); i += 3)
    out.push_back((std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) |
                  std::uint8_t(bytes[i + 2]));
  return out;
}

// How many pixels lie within 6 of `rgb` in every channel.
inline std::size_t pixels_near(const std::vector<std::uint32_t>& pixels, std::uint32_t rgb) {
  auto ch = [](std::uint32_t v, int s) { return int((v >> s) & 0xFF); };
  std::size_t n = 0;
  for (std::uint32_t p : pixels)
    n += std::abs(ch(p, 16) - ch(rgb, 16)) <= 6 && std::abs(ch(p, 8) - ch(rgb, 8)) <= 6 && std::abs(ch(p, 0) - ch(rgb, 0)) <= 6;
  return n;
}

}  // namespace drav::test
