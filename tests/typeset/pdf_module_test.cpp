// The PDF half of the engine is found beside the program and refused when it is not ours.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "drav/typeset/typeset.h"
#include "support/temp_home.h"

using namespace drav;

namespace {

std::filesystem::path beside_program(const char* name) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

TEST(PdfModule, TheModuleBesideTheProgramLoadsAndMakesAPdf) {
  EXPECT_EQ(typeset::testing::pdf_module_problem(beside_program("libdrav_typeset_pdf.so")), "");
  auto pdf = typeset::compile_markup_pdf("= Title\nA line.", {}, {});
  ASSERT_TRUE(pdf.has_value()) << pdf.error().message;
  EXPECT_TRUE(pdf->starts_with("%PDF-")) << pdf->substr(0, 16);
}

TEST(PdfModule, WhatIsNotTheModuleIsRefusedWithTheLoadersReason) {
  test::TempHome home;
  const auto text = home.root() / "libdrav_typeset_pdf.so";
  std::ofstream(text) << std::string(200, 'x');  // past the length of an ELF header
  struct Case {
    std::filesystem::path path;
    std::string says;
  };
  const Case cases[] = {
      {home.root() / "missing.so", "cannot open shared object file"},
      {text, "invalid ELF header"},
      // A real library that lacks the module's table.
      {"/lib/x86_64-linux-gnu/libz.so.1", "/lib/x86_64-linux-gnu/libz.so.1 belongs to another build"},
  };
  for (const Case& c : cases) {
    const std::string problem = typeset::testing::pdf_module_problem(c.path);
    EXPECT_NE(problem.find(c.says), std::string::npos) << c.path << ": " << problem;
  }
}

}  // namespace
