/*
 * Attaches dropped files or a clipboard image to an agent session without holding up the calling
 * thread. Both entry points hand a read function to start_job, which checks the room left, runs
 * the read on a named worker thread and leaves the receiving end in the session's attach_job. The
 * worker gets a copy of the room figures and never touches the session; it sends its result first
 * and wakes the window afterwards. A returned string says why no job started, and none means that
 * one is running.
 */
#include "app/services/attachments.h"

#include "drav/core/file_read.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "app/window/frame_workers.h"
#include "app/window/x11_wait.h"
#include "drav/core/thread.h"
#include "agent/session/composer_attachment.h"
#include "agent/context/image_attachment.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;
using agent::AttachmentRead;
using agent::ComposerAttachment;
using agent::composer_attachment;

std::mutex& reader_lock() {
  static std::mutex m;
  return m;
}
ClipboardImageReader& reader_slot() {
  static ClipboardImageReader r;
  return r;
}

std::string could_not_attach(std::string_view name, std::string_view why) {
  return fmt::format("Could not attach {} \u2014 {}", name, why);
}

std::uint64_t attached_bytes(const agent::AgentSession& s) {
  // An attachment with 4,000 bytes in data_b64 counts as 4,000 and one with that field empty and
  // 300 raw bytes as 300, together 4,300.
  std::uint64_t n = 0;
  for (const ComposerAttachment& a : s.attachments) n += a.data_b64.empty() ? a.bytes.size() : a.data_b64.size();
  return n;
}

// Starts the worker, or answers why nothing may be attached now.
std::optional<std::string> start_job(agent::AgentSession& session,
                                     std::function<AttachmentRead(const AttachmentRoom&)> read) {
  const AttachmentRoom room = attachment_room(session.attach_job.has_value(), session.attachments.size(),
                                              attached_bytes(session));
  if (room.refusal) return room.refusal;
  // One place is enough for the single result, so the worker's send does not wait for the session
  // to read it.
  auto [tx, rx] = core::make_channel<AttachmentRead>(1);
  const Status started = core::spawn_named("drav-attach", [tx = std::move(tx), read = std::move(read), room]() mutable {
    (void)tx.send(read(room));  // a session closed meanwhile has dropped its end
    wake_window();
  });
  if (!started) return could_not_attach("the files", started.error().message);
  // Set only once the thread has started, because a filled attach_job is reported to
  // attachment_room on the next attempt; a failed start leaves the session as it was.
  session.attach_job = std::move(rx);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> attach_dropped_files(agent::AgentSession& session, std::vector<std::string> paths) {
  return start_job(session, [paths = std::move(paths)](const AttachmentRoom& room) {
    AttachmentRead out;
    const std::vector<fs::path> files(paths.begin(), paths.end());
    auto loaded = agent::load_attachment_files(files, room.slots, room.bytes, true);
    for (auto& a : loaded.attachments) out.files.push_back(composer_attachment(std::move(a)));
    out.failures = std::move(loaded.errors);
    out.notes = std::move(loaded.notes);
    return out;
  });
}

std::optional<std::string> attach_clipboard_to_agent(agent::AgentSession& session) {
  ClipboardImageReader reader;
  {
    std::lock_guard g(reader_lock());
    // Copied under the lock and called later without it, so a reader swapped in meanwhile serves
    // the next job and not this one.
    reader = reader_slot();
  }
  return start_job(session, [reader = std::move(reader)](const AttachmentRoom& room) {
    AttachmentRead out;
    const std::string name(kClipboardImageName);
    // An unreadable clipboard decodes as no image.
    auto image = reader ? agent::clipboard_image_from_png(reader().value_or(std::vector<std::uint8_t>{}))
                        : agent::read_clipboard_image();
    // The reader's text is the whole message; a refused image names the file.
    if (!image) {
      out.failures.push_back(image.error().message);
      return out;
    }
    auto a = agent::prepare_image_attachment(image->pixels, image->width, image->height, name, room.bytes);
    if (!a) {
      out.failures.push_back(name + ": " + a.error().message);
      return out;
    }
    if (a->note) out.notes.push_back(name + ": " + *a->note);
    out.files.push_back(composer_attachment(std::move(*a)));
    return out;
  });
}

ClipboardImageReader set_clipboard_image_reader(ClipboardImageReader reader) {
  std::lock_guard g(reader_lock());
  // The previous reader goes back to the caller, who can restore it with a second call.
  return std::exchange(reader_slot(), std::move(reader));
}

}  // namespace drav::app
