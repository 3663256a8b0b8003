#pragma once
// Shared checks of the PDF tests: the real poppler and qpdf tools on every file made, and
// the folder where the files are kept for a look afterwards.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace drav::test
