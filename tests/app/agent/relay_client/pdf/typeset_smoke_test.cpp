/*
 * Turns the report fixture into typeset markup, compiles that to a PDF and checks the saved file
 * with `qpdf_ok`; markup, text and fonts are only printed for a reader, not compared.
 */
#include <gtest/gtest.h>

#include "agent/relay_client/pdf_markup.h"
#include "pdf_checks.h"

using namespace drav;

TEST(TypesetSmoke, Report) {
  std::string md = test::read_bytes(std::filesystem::path(DRAV_SOURCE_DIR) / "tests/fixtures/pdf/report.md");
  auto m = relay::markdown_to_typeset_markup(md, "Title", "/tmp");
  std::cout << m.markup << "\n";
  auto pdf = relay::compile_markup_pdf(m.markup, m.images);
  ASSERT_TRUE(pdf.has_value()) << pdf.error();
  auto path = test::pdf_out_dir() / "smoke.pdf";
  test::write_bytes(path, *pdf);
  std::string report;
  EXPECT_TRUE(test::qpdf_ok(path, &report)) << report;
  std::cout << test::pdf_text(path) << test::pdf_fonts(path);
}
