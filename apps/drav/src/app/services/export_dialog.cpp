/*
 * Runs a conversation export from dialog to zip file. spawn_export_worker starts a named thread
 * that calls export_conversation, which reads the file, builds the bundle, asks for a destination,
 * zips in memory and moves the archive to a free name. The single result comes back over a channel
 * that poll_export_worker checks without blocking, moving the dialog to Done. Failures travel as
 * an ExportResult whose kind picks the notice, so nothing is written before the archive is
 * complete. The test hook is the one piece of shared state and has its own mutex.
 */
#include "app/services/export_dialog.h"

#include <zip.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "agent/harness/text_helpers.h"
#include "agent/harness/threads.h"
#include "agent/ui/cards/downloads_copy.h"
#include "app/chrome/window_surfaces.h"
#include "app/services/export_bundle.h"
#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/command.h"
#include "agent/convo/saved_conversation.h"
#include "logsink/events.h"

namespace drav::app {

namespace fs = std::filesystem;

// WriteFailed leaves the switch for the last return, which also covers values outside the enum.
std::string export_result_message(const ExportResult& r) {
  switch (r.kind) {
    case ExportResultKind::Exported: return export_done_notice(r.path, r.archive_bytes);
    case ExportResultKind::Cancelled: return "Export cancelled \u2014 nothing was written.";
    case ExportResultKind::NotSaved: return kNothingToExport;
    case ExportResultKind::ReadFailed: return "Couldn't read this conversation to export it \u2014 " + r.detail;
    case ExportResultKind::WriteFailed: break;
  }
  return "Couldn't write the export \u2014 " + r.detail;
}

// Trimming only decides whether the title is blank; the title itself is returned with its spaces.
std::string export_dialog_title(const std::optional<std::string>& title, const fs::path& file) {
  if (title && !core::trim(*title).empty()) return *title;
  const std::string stem = core::from_utf8_lossy(file.stem().string());
  if (!stem.empty()) return stem;
  return "conversation";
}

// The other fields keep their defaults: Options state, both options off, no receiver until a
// worker is started.
ExportDialog open_export_dialog(const fs::path& file, const std::optional<std::string>& title) {
  ExportDialog d;
  d.path = file;
  d.title = export_dialog_title(title, file);
  return d;
}

// Works on code points, not bytes, so a multi-byte dash becomes one space and an accented letter
// survives whole. Invalid bytes become spaces too.
std::string blank_non_alphanumeric(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const auto c : core::code_points(text)) {
    if (c.valid && (core::is_alphabetic(c.value) || core::is_numeric(c.value))) out.append(text.substr(c.offset, c.length));
    else out += ' ';
  }
  return out;
}

// Runs of blanks collapse to one hyphen: "Fix: the  CI!" is blanked to "Fix  the  CI ", joined as
// "Fix-the-CI" and lowered to "fix-the-ci".
std::string suggested_export_name(std::string_view title, std::uint64_t epoch) {
  std::string joined;
  const std::string blanked = blank_non_alphanumeric(title);
  std::string_view rest(blanked);
  while (!rest.empty()) {
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const std::size_t end = std::min(rest.find(' '), rest.size());
    if (!joined.empty()) joined += '-';
    joined.append(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  // The cut at 40 characters can land just after a hyphen, so the ends are stripped afterwards.
  std::string_view slug = core::truncate_chars(joined, 40);
  while (!slug.empty() && slug.front() == '-') slug.remove_prefix(1);
  while (!slug.empty() && slug.back() == '-') slug.remove_suffix(1);
  std::string lower = core::to_lower(slug);
  // Reached when the title has no letter or digit at all; the name then reads
  // "drav-conversation-conversation-" and the day.
  if (lower.empty()) lower = "conversation";
  return "drav-conversation-" + lower + "-" + format_utc_day(epoch) + ".zip";
}

// Exit code 1 is zenity's answer for a closed or cancelled dialog. A failed start, another code or
// an empty answer counts as Unavailable, so that it is not reported as the user's choice.
SaveAnswer zenity_export_save_dialog(const std::string& suggested_name) {
  platform::Command cmd("zenity");
  const std::optional<fs::path> downloads = agent::downloads_folder();
  const fs::path start = downloads ? *downloads / suggested_name : fs::path(suggested_name);
  cmd.args({"--file-selection", "--save", "--title=Export conversation", "--filename=" + start.string()});
  auto out = cmd.output();
  if (!out) return {SaveAnswer::Kind::Unavailable, {}};
  const auto code = out->status.exit_code();
  if (code == 1) return {SaveAnswer::Kind::Cancelled, {}};
  // zenity prints the path followed by a line feed, which must not become part of the file name.
  const std::string_view chosen = core::trim(out->stdout_text);
  if (code != 0 || chosen.empty()) return {SaveAnswer::Kind::Unavailable, {}};
  return {SaveAnswer::Kind::Chosen, fs::path(std::string(chosen))};
}

// Builds the archive in a growable memory source instead of a file. Ownership follows libzip: a
// source belongs to the caller until the call that takes it succeeds, so each failure path frees
// just what is still held.
std::optional<std::string> zip_export_entries(const std::map<std::string, std::string>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) return std::nullopt;
  zip_t* z = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  if (!z) {
    zip_source_free(buffer);
    return std::nullopt;
  }
  // zip_close drops the archive's own reference; without this extra one the buffer would be gone
  // before it could be read. Each path from here on has to free it once.
  zip_source_keep(buffer);  // read back after the archive closes
  auto discard = [&] {
    zip_discard(z);
    zip_source_free(buffer);
    return std::nullopt;
  };
  constexpr zip_uint16_t kDosTime = 0;                       // 00:00:00
  // DOS dates pack the year since 1980, the month and the day: 0, 1 and 1 give 33. A fixed date
  // keeps the time of export out of the entry headers.
  constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
  for (const auto& [name, bytes] : entries) {
    // The final 0 means libzip neither copies nor frees the bytes. They are read during zip_close,
    // so the entries must stay alive and unchanged until then.
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    if (!src) return discard();
    const zip_int64_t at = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (at < 0) {
      zip_source_free(src);
      return discard();
    }
    if (zip_set_file_compression(z, zip_uint64_t(at), ZIP_CM_DEFLATE, 6) != 0 ||
        zip_file_set_dostime(z, zip_uint64_t(at), kDosTime, kDosDate, 0) != 0)
      return discard();
  }
  // A failed close leaves the archive open, so it still has to be discarded. After a successful
  // one z is invalid and only the buffer remains to free.
  if (zip_close(z) != 0) return discard();
  std::string out;
  zip_stat_t st;
  if (zip_source_stat(buffer, &st) != 0 || zip_source_open(buffer) != 0) {
    zip_source_free(buffer);
    return std::nullopt;
  }
  out.resize(std::size_t(st.size));
  const zip_int64_t got = zip_source_read(buffer, out.data(), out.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  // A short read is a failure, so a truncated archive is never handed on.
  if (got < 0 || std::uint64_t(got) != st.size) return std::nullopt;
  return out;
}

namespace {

std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}
ChosenNameHook& chosen_hook() {
  static ChosenNameHook hook;
  return hook;
}

// Path, archive size and item count stay at their defaults, as they have meaning only for
// Exported.
ExportResult failed(ExportResultKind kind, std::string detail) {
  ExportResult r;
  r.kind = kind;
  r.detail = std::move(detail);
  return r;
}

// A clock set before 1970 gives 0 instead of wrapping round to a huge unsigned value.
std::uint64_t now_epoch() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return s < 0 ? 0 : std::uint64_t(s);
}

}  // namespace

void set_export_chosen_name_hook_for_tests(ChosenNameHook hook) {
  std::lock_guard lock(hook_mutex());
  chosen_hook() = std::move(hook);
}

// Blocks while the save dialog is open. The bundle is built before asking, so an unreadable
// conversation is reported without bothering the user for a destination.
ExportResult export_conversation(const fs::path& file, bool mask_secrets, bool replace_paths,
                                 const SaveDialogFn& save_dialog) {
  if (file.empty()) return failed(ExportResultKind::NotSaved, {});
  // 1–4. Read and build.
  auto bytes = core::read_whole_file(file);
  if (!bytes) return failed(ExportResultKind::ReadFailed, std::string(io_kind_description(bytes.error().kind)));
  // The file's stem doubles as the conversation id, by which the journal and evicted outputs are
  // found.
  const std::string id = core::from_utf8_lossy(file.stem().string());
  // Taken once, so the day in the suggested name and the times inside the bundle agree even across
  // midnight.
  const std::uint64_t now = now_epoch();
  auto bundle = build_export_bundle(*bytes, id, mask_secrets, replace_paths, now);
  if (!bundle) return failed(ExportResultKind::ReadFailed, bundle.error().message);
  // 5–6. The suggested name.
  std::string title;
  if (auto saved = agent::read_saved_conversation_bytes(*bytes)) title = saved->title;
  const std::string suggested = suggested_export_name(title, now);
  // 7. Where.
  fs::path target;
  if (const char* to = std::getenv("DRAV_TEST_EXPORT_TO"); to && !core::trim(to).empty()) {
    target = std::string(core::trim(to));
  } else {
    const SaveAnswer answer = save_dialog(suggested);
    if (answer.kind == SaveAnswer::Kind::Cancelled) return failed(ExportResultKind::Cancelled, {});
    // Without a dialog nobody chose anything: say so rather than claim a cancel.
    if (answer.kind == SaveAnswer::Kind::Unavailable)
      return failed(ExportResultKind::WriteFailed, "no save dialog is available (install zenity)");
    target = answer.path;
  }
  // 8. The archive.
  auto archive = zip_export_entries(bundle->entries);
  if (!archive) return failed(ExportResultKind::WriteFailed, "other error");
  // 9–10. A free name, never over an existing file: a name taken between the check and the
  // move sends the archive to the next one.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string name = target.has_filename() ? target.filename().string() : std::string("drav-conversation.zip");
  core::AtomicWriteOptions options;
  // Checking for a free name is not enough, since another process may take it before the move.
  // With this option the move itself fails with AlreadyExists, which the loop relies on.
  options.no_replace = true;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::optional<fs::path> free = relay::unique_path_in_folder(folder, name);
    if (!free) return failed(ExportResultKind::WriteFailed, "a thousand files of that name already exist");
    {
      std::lock_guard lock(hook_mutex());
      // Called with the mutex held, so a hook must not call set_export_chosen_name_hook_for_tests:
      // the mutex is not recursive and the thread would deadlock.
      if (chosen_hook()) chosen_hook()(*free);
    }
    const core::WriteResult written = core::replace_file_atomically(*free, *archive, options);
    if (written) {
      logsink::log_export_event(archive->size(), bundle->entries.size(), bundle->item_count);
      ExportResult r;
      r.kind = ExportResultKind::Exported;
      // The name actually written, which differs from the chosen one when that already existed.
      r.path = *free;
      r.archive_bytes = archive->size();
      r.items = bundle->item_count;
      return r;
    }
    // Only a collision at the rename stage is retried, with a name looked up afresh; other errors
    // would just repeat, so they end the export.
    if (written.error().stage == core::WriteStage::Rename && written.error().kind == IoKind::AlreadyExists) continue;
    return failed(ExportResultKind::WriteFailed, std::string(core::write_stage_name(written.error().stage)) + " failed: " +
                                                     std::string(io_kind_description(written.error().kind)));
  }
  return failed(ExportResultKind::WriteFailed, "a thousand files of that name already exist");
}

// The thread outlives this call, so it owns its path and sender; the lambda is mutable so that the
// sender can be moved on out of it.
core::Receiver<ExportResult> spawn_export_worker(fs::path file, bool mask_secrets, bool replace_paths) {
  auto [tx, rx] = core::unbounded_channel<ExportResult>();
  // A refused start closes the channel, and the dialog stops waiting.
  core::spawn_named_or_log("drav-export", [tx = std::move(tx), file = std::move(file), mask_secrets,
                                           replace_paths]() mutable {
    relay::export_worker_thread<ExportResult>(
        std::move(tx), file.string(), mask_secrets, replace_paths,
        [](const std::string& path, bool mask, bool paths) { return export_conversation(path, mask, paths); });
  });
  // rx is a structured binding, which a return statement does not move by itself.
  return std::move(rx);
}

// None covers three cases: no worker, no result yet, and a worker that ended without one. The
// receiver is dropped on delivery, so a result is returned once.
std::optional<ExportResult> poll_export_worker(ExportDialog& d) {
  if (!d.receiver) return std::nullopt;
  auto got = d.receiver->try_recv();
  if (!got) {
    // A worker gone without a word leaves the options to try again, not a wait without end.
    if (got.error() == core::TryRecvError::Disconnected) {
      d.receiver.reset();
      d.state = ExportState::Options;
    }
    return std::nullopt;
  }
  d.receiver.reset();
  d.state = ExportState::Done;
  // Copied for the dialog to keep showing, then moved to the caller; the order matters, as the
  // move empties got.
  d.result = *got;
  return std::move(*got);
}

}  // namespace drav::app
