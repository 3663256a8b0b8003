#include "app/services/export_dialog.h"

#include <zip.h>

#include <chrono>
#include <vector>

#include "app/chrome/window_surfaces.h"
#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/core/redaction.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/shell/login_env.h"

namespace drav::app {

namespace fs = std::filesystem;

std::string export_result_message(const ExportResult& r) {
  switch (r.kind) {
    case ExportResultKind::Done: return export_done_notice(r.bundle, r.bytes);
    case ExportResultKind::Cancelled: return "Export cancelled \u2014 nothing was written.";
    case ExportResultKind::NotSaved: return kNothingToExport;
    case ExportResultKind::ReadFailed: return "Couldn't read this conversation to export it \u2014 " + r.error;
    case ExportResultKind::WriteFailed: break;
  }
  return "Couldn't write the export \u2014 " + r.error;
}

std::string default_bundle_name(const std::optional<std::string>& title, const fs::path& file) {
  if (title && !core::trim(*title).empty()) return *title;
  const std::string stem = core::from_utf8_lossy(file.stem().string());
  if (!stem.empty()) return stem;
  return "conversation";
}

fs::path default_export_folder() {
  std::error_code ec;
  if (auto home = shell::home_dir()) {
    if (fs::is_directory(*home / "Downloads", ec)) return *home / "Downloads";
    return *home;
  }
  return fs::current_path(ec);
}

std::string bundle_file_name(const std::string& bundle_name) {
  std::string out;
  for (unsigned char c : bundle_name) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') out += '_';
    else out += char(c);
  }
  while (!out.empty() && (out.front() == '.' || out.front() == ' ')) out.front() = '_';
  if (core::trim(out).empty()) out = "conversation";
  return out + ".zip";
}

ExportDialogState prepare_export_dialog(const fs::path& file, const std::optional<std::string>& title) {
  ExportDialogState s;
  s.conversation_file = file;
  s.bundle_name = default_bundle_name(title, file);
  s.destination = default_export_folder();
  return s;
}

namespace {

std::string mask(std::string_view text, const ExportOptions& o) {
  std::string out(text);
  if (o.replace_paths) {
    if (auto home = shell::home_dir()) {
      const std::string h = home->string();
      for (std::size_t at = 0; h.size() > 1 && (at = out.find(h, at)) != std::string::npos; ++at) out.replace(at, h.size(), "~");
    }
  }
  if (o.mask_secrets) out = core::redact_report_text(out, o.replace_paths).text;
  return out;
}

std::string text_member(const json::Value& v, const char* key) {
  if (!v.is_object()) return {};
  auto it = v.find(key);
  return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The conversation's messages as Markdown, from whichever item list the record holds.
std::string transcript_markdown(const json::Value& record, const std::string& title) {
  std::string md = "# " + (title.empty() ? std::string("Conversation") : title) + "\n\n";
  for (const char* list : {"transcript", "items", "messages"}) {
    auto it = record.is_object() ? record.find(list) : record.end();
    if (it == record.end() || !it->is_array()) continue;
    for (const auto& item : *it) {
      std::string role = text_member(item, "role");
      if (role.empty()) role = text_member(item, "kind");
      const std::string text = text_member(item, "text");
      if (text.empty()) continue;
      md += "## " + (role.empty() ? std::string("item") : role) + "\n\n" + text + "\n\n";
    }
    break;
  }
  return md;
}

fs::path free_bundle_path(const fs::path& folder, const std::string& file_name) {
  std::error_code ec;
  fs::path candidate = folder / file_name;
  const std::string stem = fs::path(file_name).stem().string();
  for (int n = 2; fs::exists(candidate, ec) && n < 10000; ++n)
    candidate = folder / (stem + " (" + std::to_string(n) + ").zip");
  return candidate;
}

}  // namespace

ExportResult export_conversation(const fs::path& file, const fs::path& folder, const std::string& bundle_name,
                                 const ExportOptions& options) {
  std::error_code ec;
  if (file.empty() || !fs::is_regular_file(file, ec)) return {ExportResultKind::NotSaved, {}, 0, {}};
  auto raw = core::read_whole_file(file);
  if (!raw) return {ExportResultKind::ReadFailed, {}, 0, "the file could not be read"};
  auto parsed = json::parse_value(*raw);
  if (!parsed) return {ExportResultKind::ReadFailed, {}, 0, parsed.error().text()};
  const json::Value& record = *parsed;

  const std::string title = text_member(record, "title");
  std::vector<std::pair<std::string, std::string>> entries;
  entries.emplace_back("conversation.json", mask(json::write_value_text(record, true), options));
  entries.emplace_back("transcript.md", mask(transcript_markdown(record, title), options));
  json::Value meta = json::Value::object();
  meta["title"] = mask(title, options);
  meta["exported_at"] = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
  meta["masked_secrets"] = options.mask_secrets;
  meta["masked_paths"] = options.replace_paths;
  entries.emplace_back("meta.json", json::write_value_text(meta, true));

  if (!fs::is_directory(folder, ec)) return {ExportResultKind::WriteFailed, {}, 0, "no folder " + folder.string()};
  const fs::path target = free_bundle_path(folder, bundle_file_name(bundle_name));
  int err = 0;
  zip_t* z = zip_open(target.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
  if (!z) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string why = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return {ExportResultKind::WriteFailed, {}, 0, why};
  }
  for (const auto& [name, body] : entries) {
    zip_source_t* src = zip_source_buffer(z, body.data(), body.size(), 0);
    if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
      if (src) zip_source_free(src);
      std::string why = zip_strerror(z);
      zip_discard(z);
      return {ExportResultKind::WriteFailed, {}, 0, why};
    }
  }
  if (zip_close(z) != 0) {
    std::string why = zip_strerror(z);
    zip_discard(z);
    return {ExportResultKind::WriteFailed, {}, 0, why};
  }
  const auto bytes = fs::file_size(target, ec);
  return {ExportResultKind::Done, target, ec ? 0 : std::uint64_t(bytes), {}};
}

core::Receiver<ExportResult> spawn_export_worker(fs::path file, fs::path folder, std::string bundle_name,
                                                 ExportOptions options) {
  auto [tx, rx] = core::unbounded_channel<ExportResult>();
  // A refused start closes the channel, and the dialog stops waiting.
  core::spawn_named_or_log("drav-export", [tx = std::move(tx), file = std::move(file), folder = std::move(folder),
                                           name = std::move(bundle_name), options]() mutable {
    // A dialog closed meanwhile has dropped its end; the result goes nowhere.
    (void)tx.send(export_conversation(file, folder, name, options));
  });
  return std::move(rx);
}

std::optional<ExportResult> poll_export_worker(ExportDialogState& s) {
  if (!s.worker) return std::nullopt;
  auto got = s.worker->try_recv();
  if (!got) {
    // A worker gone without a word leaves the dialog as it was, minus the wait.
    if (got.error() == core::TryRecvError::Disconnected) {
      s.worker.reset();
      s.phase = ExportPhase::Idle;
    }
    return std::nullopt;
  }
  s.worker.reset();
  s.phase = ExportPhase::Finished;
  s.status = *got;
  return std::move(*got);
}

}  // namespace drav::app
