#include "app/services/attachments.h"

#include "drav/core/file_read.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "app/window/frame_workers.h"
#include "app/window/x11_wait.h"
#include "drav/core/thread.h"
#include "drav/platform/x11_selection.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;
using agent::AttachmentRead;
using agent::ComposerAttachment;

std::mutex& reader_lock() {
  static std::mutex m;
  return m;
}
ClipboardImageReader& reader_slot() {
  static ClipboardImageReader r;
  return r;
}

Result<std::vector<std::uint8_t>> read_clipboard_png() {
  return platform::read_x_selection("CLIPBOARD", "image/png", std::chrono::milliseconds(5000));
}

std::string could_not_attach(std::string_view name, std::string_view why) {
  return fmt::format("Could not attach {} \u2014 {}", name, why);
}

std::uint64_t attached_bytes(const agent::AgentSession& s) {
  std::uint64_t n = 0;
  for (const ComposerAttachment& a : s.attachments) n += a.bytes.size();
  return n;
}

// Reads a file, refusing one larger than `budget` without reading it whole.
// A FIFO or device is refused at once instead of blocking the worker.
Result<std::vector<std::uint8_t>> read_capped(const fs::path& path, std::uint64_t budget) {
  auto text = core::read_whole_file(path, budget);
  if (!text) {
    const Error& e = text.error();
    if (e.kind == IoKind::FileTooLarge) return fail("it would take the message over its 10 MB");
    if (e.os_code != 0) return fail(std::generic_category().message(e.os_code));
    return fail(e.kind == IoKind::InvalidInput ? "it is not a regular file" : "it could not be read");
  }
  return std::vector<std::uint8_t>(text->begin(), text->end());
}

// Starts the worker, or answers why nothing may be attached now.
std::optional<std::string> start_job(agent::AgentSession& session,
                                     std::function<AttachmentRead(const AttachmentRoom&)> read) {
  const AttachmentRoom room = attachment_room(session.attach_job != nullptr, session.attachments.size(),
                                              attached_bytes(session));
  if (room.refusal) return room.refusal;
  auto [tx, rx] = core::make_channel<AttachmentRead>(1);
  auto job = std::make_shared<agent::AttachmentJob>();
  job->rx = std::move(rx);
  const Status started = core::spawn_named("drav-attach", [tx = std::move(tx), read = std::move(read), room]() mutable {
    (void)tx.send(read(room));  // a session closed meanwhile has dropped its end
    wake_window();
  });
  if (!started) return could_not_attach("the files", started.error().message);
  session.attach_job = std::move(job);
  return std::nullopt;
}

}  // namespace

std::string attachment_media_type(std::string_view name) {
  std::string ext = fs::path(name).extension().string();
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".webp") return "image/webp";
  if (ext == ".gif") return "image/gif";
  if (ext == ".pdf") return "application/pdf";
  return "application/octet-stream";
}

std::optional<std::string> attach_dropped_files(agent::AgentSession& session, std::vector<std::string> paths) {
  return start_job(session, [paths = std::move(paths)](const AttachmentRoom& room) {
    AttachmentRead out;
    std::uint64_t left = room.bytes;
    for (const std::string& p : paths) {
      const std::string name = fs::path(p).filename().string();
      if (out.files.size() >= room.slots) {
        out.failures.push_back(could_not_attach(name, "at most 10 files fit in one message"));
        continue;
      }
      auto bytes = read_capped(p, left);
      if (!bytes) {
        out.failures.push_back(could_not_attach(name, bytes.error().message));
        continue;
      }
      left -= bytes->size();
      out.files.push_back(ComposerAttachment{name, attachment_media_type(name), std::move(*bytes)});
    }
    return out;
  });
}

std::optional<std::string> attach_clipboard_to_agent(agent::AgentSession& session) {
  ClipboardImageReader reader;
  {
    std::lock_guard g(reader_lock());
    reader = reader_slot();
  }
  if (!reader) reader = read_clipboard_png;
  return start_job(session, [reader = std::move(reader)](const AttachmentRoom& room) {
    AttachmentRead out;
    auto png = reader();
    const std::string name(kClipboardImageName);
    if (!png) out.failures.push_back(could_not_attach("the clipboard", png.error().message));
    else if (png->empty()) out.failures.push_back(could_not_attach("the clipboard", "it holds no image"));
    else if (png->size() > room.bytes) out.failures.push_back(could_not_attach(name, "it would take the message over its 10 MB"));
    else out.files.push_back(ComposerAttachment{name, "image/png", std::move(*png)});
    return out;
  });
}

std::optional<std::string> poll_attachment_job(agent::AgentSession& session) {
  if (!session.attach_job) return std::nullopt;
  auto got = session.attach_job->rx.try_recv();
  if (!got) {
    if (got.error() == core::TryRecvError::Empty) return std::nullopt;
    session.attach_job.reset();
    return could_not_attach("the files", "the reader stopped");
  }
  session.attach_job.reset();
  for (ComposerAttachment& a : got->files) session.attachments.push_back(std::move(a));
  if (!got->failures.empty()) return got->failures.back();
  return std::nullopt;
}

void poll_pane_attachments(pane::Pane& pane) {
  if (!pane.agent) return;
  if (auto notice = poll_attachment_job(*pane.agent)) pane::set_pane_notice(pane, std::move(*notice));
}

ClipboardImageReader set_clipboard_image_reader(ClipboardImageReader reader) {
  std::lock_guard g(reader_lock());
  return std::exchange(reader_slot(), std::move(reader));
}

}  // namespace drav::app
