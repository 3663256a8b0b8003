#pragma once
// The attach button's system file dialog for images (and PDFs where the conversation takes
// them), run on a worker that loads the chosen files and sends them back once.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "drav/core/channel.h"

namespace drav::agent {
struct AttachmentRead;
}

namespace drav::chips {

// zenity's arguments for the dialog: several files, one per line, the title and one filter.
std::vector<std::string> attachment_dialog_arguments(bool allow_pdf);
// The files to load: DRAV_TEST_ATTACH's list when it is not blank, else the dialog's choice
// (nothing when it is cancelled or cannot open).
std::vector<std::filesystem::path> attachment_paths(bool allow_pdf);
// Worker body: loads at most `slots` of the chosen files within `budget` and sends the result.
void pick_attachments_dialog(core::Sender<agent::AttachmentRead> tx, std::size_t slots, std::uint64_t budget,
                             bool allow_pdf);

}  // namespace drav::chips
