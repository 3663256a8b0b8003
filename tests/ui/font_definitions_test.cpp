/*
 * Builds font definitions from chosen file paths and checks which faces end up in each family's
 * ordered list. The fixture gives each slot a good copy, a junk file or a path to nothing, so a
 * test decides slot by slot what the loader finds. Files that exist but fail the header check go
 * into a list of skipped fonts, which is shared between calls and emptied by taking it. The last
 * tests use the default paths and so depend on the fonts installed on the system.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drav/ui/fonts.h"

namespace {

namespace fs = std::filesystem;
using drav::ui::FontFamily;
using Names = std::vector<std::string>;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kOpenSans = "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf";

// Gives each test a directory of its own, named after the process and the test, so that parallel
// runs do not overwrite each other's files.
class FontDefinitions : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("drav-fonts-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    // The skipped list outlives a single test; taking it here discards records left by an earlier
    // one.
    drav::ui::take_skipped_fonts();
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path copy_of(const char* src, const std::string& name) {
    fs::path p = dir_ / name;
    fs::copy_file(src, p, fs::copy_options::overwrite_existing);
    return p;
  }
  // The content is n times the letter x, which is no font signature. The length matters because it
  // reappears as the byte count in the skipped record.
  fs::path junk(const std::string& name, std::size_t n) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << std::string(n, 'x');
    return p;
  }
  // Only forms a path; nothing is created there.
  fs::path missing(const std::string& name) { return dir_ / name; }

  // Turns an absent family into a visible marker, so a comparison fails with a readable message
  // instead of dereferencing null, and absent stays distinct from an empty list.
  static Names list(const drav::ui::FontDefinitions& d, FontFamily f) {
    const Names* l = d.family(f);
    return l ? *l : Names{"<absent>"};
  }

  fs::path dir_;
};

Names concat(Names a, const Names& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(FontDefinitions, FullSetWithEveryFilePresent) {
  drav::ui::SymbolFontPaths sym = {copy_of(kDejaVu, "s0.ttf"), copy_of(kDejaVu, "s1.ttf"),
                                   copy_of(kDejaVu, "s2.ttf"), copy_of(kDejaVu, "s3.ttf")};
  drav::ui::InterfaceFontPaths ui = {copy_of(kOpenSans, "i0.ttf"), copy_of(kOpenSans, "i1.ttf"),
                                     copy_of(kOpenSans, "i2.ttf"), copy_of(kOpenSans, "i3.ttf")};
  auto defs = drav::ui::build_font_definitions(sym, ui);
  // The tail shared by each family checked here: symbol files in slot order, then the program's
  // own symbols.
  const Names fb = {"symbol_fallback_0", "symbol_fallback_1", "symbol_fallback_2",
                    "symbol_fallback_3", "drav_symbols"};
  EXPECT_EQ(list(defs, FontFamily::Proportional), concat({"ui_regular", "roboto_regular"}, fb));
  EXPECT_EQ(list(defs, FontFamily::Monospace), concat({"hack_regular"}, fb));
  // Styled families go from the interface face to the built-in face of the same style and then to
  // the built-in regular. The interface regular is not in their lists.
  EXPECT_EQ(list(defs, FontFamily::Bold), concat({"ui_bold", "roboto_bold", "roboto_regular"}, fb));
  EXPECT_EQ(list(defs, FontFamily::Medium),
            concat({"ui_medium", "roboto_medium", "roboto_regular"}, fb));
  EXPECT_EQ(list(defs, FontFamily::MonoBold), concat({"hack_bold", "hack_regular"}, fb));
  EXPECT_EQ(list(defs, FontFamily::Italic), concat({"ui_italic", "roboto_italic", "roboto_regular"}, fb));
  EXPECT_EQ(list(defs, FontFamily::MonoItalic), concat({"hack_italic", "hack_regular"}, fb));
  EXPECT_EQ(list(defs, FontFamily::MonoBoldItalic), concat({"hack_bold_italic", "hack_regular"}, fb));

  Names keys;
  for (const auto& [name, data] : defs.font_data) {
    keys.push_back(name);
    ASSERT_FALSE(data.faces.empty()) << name;
    for (const auto& face : data.faces) {
      EXPECT_EQ(face.index, 0u);
      EXPECT_TRUE(drav::ui::parse_font_header(*face.bytes)) << name;
    }
    EXPECT_EQ(data.scale, 1.0f);
  }
  // Keys are compared in the order font_data yields them, which is why this list is alphabetical
  // and not in slot order.
  EXPECT_EQ(keys, (Names{"drav_symbols", "hack_bold", "hack_bold_italic", "hack_italic", "hack_regular",
                         "roboto_bold", "roboto_italic", "roboto_medium", "roboto_regular", "symbol_fallback_0",
                         "symbol_fallback_1", "symbol_fallback_2", "symbol_fallback_3", "ui_bold", "ui_italic",
                         "ui_medium", "ui_regular"}));
  // The program's own symbol font chains its two faces.
  EXPECT_EQ(defs.font_data.at("drav_symbols").faces.size(), 2u);
  // Taken after the build, so it shows that none of the eight copied files was refused.
  EXPECT_TRUE(drav::ui::take_skipped_fonts().empty());
}

// A name carries its slot number, not its position among the files found: the only file present is
// still symbol_fallback_2, and the empty slots leave no names behind.
TEST_F(FontDefinitions, OnlyTheThirdSymbolSlot) {
  drav::ui::SymbolFontPaths sym = {missing("a"), missing("b"), copy_of(kDejaVu, "s2.ttf"), missing("d")};
  auto defs = drav::ui::register_fonts(sym);
  EXPECT_EQ(list(defs, FontFamily::Proportional),
            (Names{"roboto_regular", "symbol_fallback_2", "drav_symbols"}));
  EXPECT_EQ(list(defs, FontFamily::Monospace),
            (Names{"hack_regular", "symbol_fallback_2", "drav_symbols"}));
  EXPECT_EQ(defs.font_data.count("ui_regular"), 0u);
}

// Good medium and bold files are ignored when the regular one is missing, and their data is not
// kept in font_data either.
TEST_F(FontDefinitions, InterfaceFamilyNeedsTheRegularFace) {
  drav::ui::SymbolFontPaths sym = {missing("a"), missing("b"), missing("c"), missing("d")};
  drav::ui::InterfaceFontPaths ui = {missing("i0.ttf"), copy_of(kOpenSans, "i1.ttf"),
                                     copy_of(kOpenSans, "i2.ttf")};
  auto defs = drav::ui::build_font_definitions(sym, ui);
  EXPECT_EQ(list(defs, FontFamily::Proportional), (Names{"roboto_regular", "drav_symbols"}));
  EXPECT_EQ(list(defs, FontFamily::Bold), (Names{"roboto_bold", "roboto_regular", "drav_symbols"}));
  EXPECT_EQ(list(defs, FontFamily::Medium), (Names{"roboto_medium", "roboto_regular", "drav_symbols"}));
  for (const char* n : {"ui_regular", "ui_medium", "ui_bold"}) EXPECT_EQ(defs.font_data.count(n), 0u) << n;
  // A file that does not exist is not a skipped font; only one that was found and refused is
  // recorded.
  EXPECT_TRUE(drav::ui::take_skipped_fonts().empty());
}

// The reverse case: with the regular face present, a missing face affects only its own family.
// Medium then starts at roboto_medium and does not borrow ui_regular.
TEST_F(FontDefinitions, MissingMediumFaceStillUsesRegularAndBold) {
  drav::ui::SymbolFontPaths sym = {missing("a"), missing("b"), missing("c"), missing("d")};
  drav::ui::InterfaceFontPaths ui = {copy_of(kOpenSans, "i0.ttf"), missing("i1.ttf"),
                                     copy_of(kOpenSans, "i2.ttf")};
  auto defs = drav::ui::build_font_definitions(sym, ui);
  EXPECT_EQ(list(defs, FontFamily::Medium), (Names{"roboto_medium", "roboto_regular", "drav_symbols"}));
  EXPECT_EQ(list(defs, FontFamily::Bold),
            (Names{"ui_bold", "roboto_bold", "roboto_regular", "drav_symbols"}));
}

TEST_F(FontDefinitions, CorruptFilesAreRecordedOnce) {
  drav::ui::SymbolFontPaths sym = {junk("s0.ttf", 40), missing("b"), missing("c"), missing("d")};
  // A corrupt regular face counts like a missing one, so the two good files after it go unused.
  drav::ui::InterfaceFontPaths ui = {junk("segoeui.ttf", 1234), copy_of(kOpenSans, "i1.ttf"),
                                     copy_of(kOpenSans, "i2.ttf")};
  auto defs = drav::ui::build_font_definitions(sym, ui);
  EXPECT_EQ(list(defs, FontFamily::Proportional), (Names{"roboto_regular", "drav_symbols"}));
  auto skipped = drav::ui::take_skipped_fonts();
  // A record holds the kind, the slot and the size in bytes, so the 1234-byte file in interface
  // slot 0 becomes {"interface", 0, 1234}.
  EXPECT_EQ(skipped, (std::vector<drav::ui::SkippedFont>{{"symbol", 0, 40}, {"interface", 0, 1234}}));
  EXPECT_TRUE(drav::ui::take_skipped_fonts().empty());
}

// One slot of each kind: junk yields nothing and a record, a missing file yields nothing and no
// record, a good file yields its bytes. Slot 2 loads although the regular slot is bad, because
// that rule belongs to building the families.
TEST_F(FontDefinitions, LoadSystemUiFontReadsOneSlot) {
  drav::ui::InterfaceFontPaths ui = {junk("i0.ttf", 7), missing("i1.ttf"), copy_of(kOpenSans, "i2.ttf")};
  EXPECT_FALSE(drav::ui::load_system_ui_font(ui, 0));
  EXPECT_FALSE(drav::ui::load_system_ui_font(ui, 1));
  auto bold = drav::ui::load_system_ui_font(ui, 2);
  ASSERT_TRUE(bold);
  EXPECT_EQ((*bold)->size(), fs::file_size(kOpenSans));
  EXPECT_EQ(drav::ui::take_skipped_fonts(), (std::vector<drav::ui::SkippedFont>{{"interface", 0, 7}}));
}

TEST_F(FontDefinitions, SkippedListHoldsThirtyTwoRecords) {
  EXPECT_TRUE(drav::ui::take_skipped_fonts().empty());
  for (std::uint32_t i = 0; i < 33; ++i) drav::ui::record_skipped_font("symbol", i, i * 10);
  auto held = drav::ui::take_skipped_fonts();
  ASSERT_EQ(held.size(), 32u);
  // Of 33 records, numbered 0 to 32, the last is dropped and not the oldest. Had the oldest made
  // way, the back would be {"symbol", 32, 320}.
  EXPECT_EQ(held.back(), (drav::ui::SkippedFont{"symbol", 31, 310}));
  EXPECT_TRUE(drav::ui::take_skipped_fonts().empty());
}

TEST_F(FontDefinitions, DefaultPathsOnDebian) {
  // Every default file this system has passes the check and lands in the lists.
  auto defs = drav::ui::build_font_definitions(drav::ui::default_symbol_font_paths(),
                                               drav::ui::default_interface_font_paths());
  // The gaps in the numbering mean that symbol slots 1 and 2 have no file on this system; the
  // empty skipped list below rules out that they were refused.
  EXPECT_EQ(list(defs, FontFamily::Proportional),
            (Names{"ui_regular", "roboto_regular", "symbol_fallback_0", "symbol_fallback_3",
                   "drav_symbols"}));
  EXPECT_TRUE(drav::ui::take_skipped_fonts().empty());
}

}  // namespace

TEST(FontFamilies, SlantedWeightsComeWithTheirOwnFaces) {
  const auto defs = drav::ui::build_font_definitions(drav::ui::default_symbol_font_paths(),
                                                     drav::ui::default_interface_font_paths());
  for (auto [family, face] : {std::pair{drav::ui::FontFamily::BoldItalic, "ui_bold_italic"},
                              std::pair{drav::ui::FontFamily::MediumItalic, "ui_medium_italic"}}) {
    const auto* list = defs.family(family);
    ASSERT_TRUE(list) << face;
    // The slanted face has to lead its list, or text in this family would be drawn with another
    // face first.
    EXPECT_EQ(list->front(), face);
  }
  // Without the files the families are not there at all, so styled text slants instead.
  const auto bare = drav::ui::build_font_definitions(drav::ui::default_symbol_font_paths(),
                                                     {drav::ui::default_interface_font_paths()[0]});
  EXPECT_FALSE(bare.family(drav::ui::FontFamily::BoldItalic));
  // Spelled with a space, whereas other family names such as "mono-bold" use a hyphen.
  EXPECT_EQ(drav::ui::family_name(drav::ui::FontFamily::MediumItalic), "medium italic");
}
