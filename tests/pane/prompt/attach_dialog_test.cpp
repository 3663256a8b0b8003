/*
 * Checks how images and PDFs picked for attaching reach the caller, without opening a real dialog.
 * The fixture puts a shell script named zenity in the temporary home and points PATH at it, so a
 * test decides the answer and can read back the arguments. pick() starts the dialog and waits on a
 * channel for the one result. DRAV_TEST_ATTACH can name the files instead, and then the script
 * must not run, so its missing args file is the proof.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "agent/agent_session.h"
#include "chips/attach_dialog.h"
#include "support/image_fixtures.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
namespace chips = drav::chips;

class AttachDialog : public drav::test::TempHomeTest {
 protected:
  // A zenity on PATH that writes its arguments, one per line, and prints `answer`.
  void fake_zenity(const std::string& answer, int code = 0) {
    const fs::path bin = home() / "bin";
    fs::create_directories(bin);
    // The answer is put between single quotes in the script, so it must not contain one itself.
    // The arguments go to $HOME/args with >, so a second run replaces what the first one wrote.
    std::ofstream(bin / "zenity") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$HOME/args\"\n"
                                  << "printf '%s' '" << answer << "'\nexit " << code << "\n";
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    temp_home_.set_env("PATH", bin.string() + ":/usr/bin:/bin");
  }
  std::string zenity_args() {
    std::ifstream in(home() / "args");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  drav::agent::AttachmentRead pick(bool allow_pdf, std::size_t slots = 5) {
    auto [tx, rx] = drav::core::make_channel<drav::agent::AttachmentRead>(std::size_t{1});
    chips::pick_attachments_dialog(std::move(tx), slots, 20'000'000, allow_pdf);
    // The wait is bounded, so a dialog that never answers fails the expectation below instead of
    // hanging the test; the caller then gets an empty result.
    auto got = rx.recv_timeout(std::chrono::seconds(30));
    EXPECT_TRUE(got.has_value());
    return got ? std::move(*got) : drav::agent::AttachmentRead{};
  }
  static std::vector<std::string> names(const drav::agent::AttachmentRead& r) {
    std::vector<std::string> out;
    for (const auto& f : r.files) out.push_back(f.name);
    return out;
  }
};

TEST_F(AttachDialog, TestVariableNamesTheFilesOrAListOfThem) {
  drav::test::write_solid_png(home() / "one.png", 4, 4, 10, 20, 30);
  drav::test::write_solid_png(home() / "two.png", 4, 4, 30, 20, 10);
  fake_zenity("should not run");
  // Two paths, one per line; the line feed after the last must not count as a third file.
  temp_home_.set_env("DRAV_TEST_ATTACH", (home() / "one.png").string() + "\n" + (home() / "two.png").string() + "\n");
  EXPECT_EQ(names(pick(false)), (std::vector<std::string>{"one.png", "two.png"}));
  std::ofstream(home() / "list.txt") << (home() / "two.png").string() << "\n";
  // A leading @ makes the value the path of a list file, which is read for the names.
  temp_home_.set_env("DRAV_TEST_ATTACH", "@" + (home() / "list.txt").string());
  EXPECT_EQ(names(pick(false)), (std::vector<std::string>{"two.png"}));
  EXPECT_FALSE(fs::exists(home() / "args")) << "the dialog ran though the variable named the files";
}

TEST_F(AttachDialog, BlankVariableOpensTheDialogWithOneFilter) {
  drav::test::write_solid_png(home() / "shot.png", 4, 4, 1, 2, 3);
  temp_home_.set_env("DRAV_TEST_ATTACH", "   ");
  fake_zenity((home() / "shot.png").string());
  EXPECT_EQ(names(pick(false)), (std::vector<std::string>{"shot.png"}));
  // The separator argument is itself a line feed, and the script ends each argument with another,
  // hence the blank line after --separator=.
  EXPECT_EQ(zenity_args(),
            "--file-selection\n--multiple\n--separator=\n\n--title=Attach images\n"
            "--file-filter=Images | *.png *.jpg *.jpeg *.webp *.gif\n");
  (void)pick(true);
  EXPECT_NE(zenity_args().find("--title=Attach images or PDFs\n--file-filter=Images and PDFs | *.png *.jpg *.jpeg "
                               "*.webp *.gif *.pdf\n"),
            std::string::npos)
      << zenity_args();
}

TEST_F(AttachDialog, CancelOrNoDialogAttachesNothing) {
  fake_zenity("", 1);
  const auto cancelled = pick(false);
  EXPECT_TRUE(cancelled.files.empty());
  EXPECT_TRUE(cancelled.failures.empty());
  // PATH now names a folder that was never created, so no zenity can be found; the pick must still
  // answer, with no files.
  temp_home_.set_env("PATH", (home() / "nothing-here").string());
  EXPECT_TRUE(pick(false).files.empty());
}

}  // namespace
