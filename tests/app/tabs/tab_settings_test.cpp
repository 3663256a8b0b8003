/*
 * Saves, loads and damages the tab settings file in a temporary home, then checks both the
 * settings returned and what is left in the folder. The tests plant raw bytes at the path the
 * loader itself resolves, so they cover the reading rules as well as the round trip. Text that can
 * be decoded but not parsed costs the user the whole file: it is moved to a free
 * `tab_settings.corrupt` name and the first-start values come back. Bytes that are not UTF-8 take
 * another path and stay put until the next save.
 */
#include "app/tabs/tab_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "settings/data_dirs.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;

class TabSettingsFile : public drav::test::TempHomeTest {
 protected:
  fs::path file() const { return tab_settings_path(); }
  // Binary mode keeps line endings as given, which the byte comparisons need. The stream is a
  // temporary, so the file is flushed and closed before the loader runs.
  void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream b;
    b << in.rdbuf();
    return b.str();
  }
};

TEST_F(TabSettingsFile, NoFileGivesTheFirstStartValues) {
  auto s = load_tab_settings();
  EXPECT_EQ(s, no_file_tab_settings());
  EXPECT_TRUE(s.use_vertical_tabs);
  EXPECT_EQ(s.view_as, ViewAs::Panes);
  EXPECT_EQ(s.density, Density::Expanded);
  EXPECT_EQ(s.primary_info, PrimaryInfo::Command);
  EXPECT_EQ(s.compact_subtitle, PrimaryInfo::WorkingDirectory);
  EXPECT_TRUE(s.show_details_on_hover);
  EXPECT_EQ(s.layout_version, 1u);
}

TEST_F(TabSettingsFile, ReadableFilesAndTheirMigration) {
  struct Case {
    std::string text;
    TabSettings want;
  };
  auto make = [](bool vertical, Density d, PrimaryInfo sub, std::uint32_t version) {
    TabSettings s;
    s.use_vertical_tabs = vertical;
    s.density = d;
    s.compact_subtitle = sub;
    s.layout_version = version;
    return s;
  };
  // An empty object is not the same as no file: it gives horizontal tabs, where a first start
  // gives vertical ones. Version 0 drops the stored density and subtitle and comes back as version
  // 1, while version 7 is kept as it is.
  const Case cases[] = {
      {"{}", make(false, Density::Expanded, PrimaryInfo::WorkingDirectory, 1)},
      {" \r\n\t{}\n\n", make(false, Density::Expanded, PrimaryInfo::WorkingDirectory, 1)},
      {R"({"layout_version":0,"density":"compact","compact_subtitle":"branch"})",
       make(false, Density::Expanded, PrimaryInfo::WorkingDirectory, 1)},
      {R"({"layout_version":1,"density":"compact","compact_subtitle":"branch"})",
       make(false, Density::Compact, PrimaryInfo::Branch, 1)},
      {R"({"layout_version":7,"use_vertical_tabs":true,"unknown":{"a":[1]}})",
       make(true, Density::Expanded, PrimaryInfo::WorkingDirectory, 7)},
  };
  for (const auto& c : cases) {
    write(file(), c.text);
    EXPECT_EQ(load_tab_settings(), c.want) << c.text;
    EXPECT_TRUE(fs::exists(file())) << c.text;
  }
}

TEST_F(TabSettingsFile, SaveIsByteExact) {
  TabSettings s = no_file_tab_settings();
  s.view_as = ViewAs::Tabs;
  s.tab_item = TabItem::Summary;
  s.density = Density::Compact;
  s.primary_info = PrimaryInfo::Branch;
  s.layout_version = 7;
  save_tab_settings(s);
  // Pins the key order, the two-space indent and the lack of a final newline.
  EXPECT_EQ(read(file()),
            "{\n"
            "  \"use_vertical_tabs\": true,\n"
            "  \"view_as\": \"tabs\",\n"
            "  \"tab_item\": \"summary\",\n"
            "  \"density\": \"compact\",\n"
            "  \"primary_info\": \"branch\",\n"
            "  \"compact_subtitle\": \"working_directory\",\n"
            "  \"show_details_on_hover\": true,\n"
            "  \"layout_version\": 7\n"
            "}");
  EXPECT_EQ(load_tab_settings(), s);
}

TEST_F(TabSettingsFile, UnparsableFilesAreSetAside) {
  // One bad field rejects the whole file rather than falling back for that field alone.
  const char* bad[] = {
      R"({"view_as":"Panes"})",
      R"({"density":"tiny"})",
      R"({"use_vertical_tabs":true,"use_vertical_tabs":false})",
      R"({} {})",
      "",
      R"({"layout_version":-1})",
      R"({"use_vertical_tabs":"yes"})",
  };
  for (const char* text : bad) {
    write(file(), text);
    EXPECT_EQ(load_tab_settings(), no_file_tab_settings()) << text;
    EXPECT_FALSE(fs::exists(file())) << text;
    auto aside = file().parent_path() / "tab_settings.corrupt";
    EXPECT_EQ(read(aside), text);
    // Frees the plain name for the next round, which would otherwise land on a numbered one.
    fs::remove(aside);
  }
}

TEST_F(TabSettingsFile, NextFreeCorruptName) {
  auto dir = file().parent_path();
  write(dir / "tab_settings.corrupt", "old0");
  write(dir / "tab_settings.corrupt.1", "old1");
  write(file(), "nope");
  load_tab_settings();
  EXPECT_EQ(read(dir / "tab_settings.corrupt.2"), "nope");
  EXPECT_EQ(read(dir / "tab_settings.corrupt"), "old0");
  EXPECT_EQ(read(dir / "tab_settings.corrupt.1"), "old1");
}

TEST_F(TabSettingsFile, AllNamesTakenLeavesEverythingInPlace) {
  auto dir = file().parent_path();
  write(dir / "tab_settings.corrupt", "c");
  // Fills .1 to .99, which with the plain name makes 100 names, so the damaged file has to stay
  // where it is.
  for (int i = 1; i < 100; ++i) write(dir / ("tab_settings.corrupt." + std::to_string(i)), std::to_string(i));
  write(file(), "nope");
  EXPECT_EQ(load_tab_settings(), no_file_tab_settings());
  EXPECT_EQ(read(file()), "nope");
  EXPECT_EQ(read(dir / "tab_settings.corrupt.50"), "50");
  EXPECT_FALSE(fs::exists(dir / "tab_settings.corrupt.100"));
}

TEST_F(TabSettingsFile, NonUtf8FileIsAbsentAtLoadAndSetAsideAtSave) {
  // The byte 0xFF never occurs in UTF-8.
  write(file(), "{\"view_as\":\"tabs\xff\"}");
  EXPECT_EQ(load_tab_settings(), no_file_tab_settings());
  EXPECT_TRUE(fs::exists(file()));
  EXPECT_FALSE(fs::exists(file().parent_path() / "tab_settings.corrupt"));
  save_tab_settings(no_file_tab_settings());
  EXPECT_EQ(read(file().parent_path() / "tab_settings.corrupt"), "{\"view_as\":\"tabs\xff\"}");
  EXPECT_EQ(load_tab_settings(), no_file_tab_settings());
  EXPECT_EQ(read(file()).front(), '{');
}

TEST_F(TabSettingsFile, UnknownKeyDisappearsAtTheNextSave) {
  write(file(), R"({"layout_version":1,"extra":5})");
  // Loading ignores the key and saving writes from the struct, so nothing carries it over.
  save_tab_settings(load_tab_settings());
  EXPECT_EQ(read(file()).find("extra"), std::string::npos);
}

}  // namespace
}  // namespace drav::app
