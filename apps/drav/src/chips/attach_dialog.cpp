/*
 * Gets file paths from zenity or from a test variable, loads the files and sends one result
 * through the channel. pick_attachments_dialog drives the rest in order and blocks until the
 * dialog has closed.
 */
#include "chips/attach_dialog.h"

#include <cstdlib>
#include <utility>

#include "agent/agent_session.h"
#include "agent/session/composer_attachment.h"
#include "agent/context/image_attachment.h"
#include "drav/core/unicode.h"
#include "drav/platform/command.h"

namespace drav::chips {

std::vector<std::string> attachment_dialog_arguments(bool allow_pdf) {
  // The separator is a real line feed, the character attachment_paths splits at; zenity would
  // otherwise join the paths with '|'.
  std::vector<std::string> args{"--file-selection", "--multiple", "--separator=\n"};
  if (allow_pdf) {
    args.emplace_back("--title=Attach images or PDFs");
    args.emplace_back("--file-filter=Images and PDFs | *.png *.jpg *.jpeg *.webp *.gif *.pdf");
  } else {
    args.emplace_back("--title=Attach images");
    args.emplace_back("--file-filter=Images | *.png *.jpg *.jpeg *.webp *.gif");
  }
  return args;
}

std::vector<std::filesystem::path> attachment_paths(bool allow_pdf) {
  std::vector<std::filesystem::path> paths;
  if (const char* test = std::getenv("DRAV_TEST_ATTACH"); test && !core::trim(test).empty()) {
    for (auto& p : agent::parse_test_attach_value(test)) paths.emplace_back(std::move(p));
    return paths;
  }
  platform::Command cmd("zenity");
  cmd.args(attachment_dialog_arguments(allow_pdf));
  auto out = cmd.output();
  if (!out || out->status.exit_code() != 0) return paths;  // cancelled, failed or no zenity
  // A view into `out`, which has to outlive the loop. For "/a.png\n/b.pdf\n" two paths are added
  // and the rest is then empty; without a final line feed the last path is taken whole and the
  // loop breaks.
  std::string_view rest = out->stdout_text;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    const std::string_view line = core::trim(rest.substr(0, nl));
    if (!line.empty()) paths.emplace_back(std::string(line));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return paths;
}

void pick_attachments_dialog(core::Sender<agent::AttachmentRead> tx, std::size_t slots, std::uint64_t budget,
                             bool allow_pdf) {
  agent::AttachmentRead out;
  // An empty list of paths takes the same way, so the receiver gets a message after a cancelled
  // dialog too.
  auto loaded = agent::load_attachment_files(attachment_paths(allow_pdf), slots, budget, allow_pdf);
  for (auto& a : loaded.attachments) out.files.push_back(agent::composer_attachment(std::move(a)));
  out.failures = std::move(loaded.errors);
  out.notes = std::move(loaded.notes);
  (void)tx.try_send(std::move(out));  // the composer may have gone
}

}  // namespace drav::chips
