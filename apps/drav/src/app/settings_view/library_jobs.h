#pragma once
// The Library page's jobs: each runs once on a worker of its own and answers with one result
// (reading the library, switching an item, importing, adding pasted servers, sharing,
// creating), and the worker that carries one.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/settings_view/library_store.h"
#include "drav/core/channel.h"

namespace drav::app {

struct LibraryItemRef {
  LibraryItemKind kind = LibraryItemKind::skill;
  std::string name;
  bool operator==(const LibraryItemRef&) const = default;
};

struct LibraryJobResult {
  std::vector<LibraryItemRef> to_review;
  std::optional<std::string> message;
  bool message_ok = false;
  std::optional<std::vector<LibraryItem>> items;
  std::optional<std::filesystem::path> open_path;
  bool clear_inputs = false;
};

struct LibraryJob {
  core::Receiver<LibraryJobResult> receiver;
  std::string label;
};

using Folder = std::optional<std::filesystem::path>;

// "skill", "prompt" or "mcp".
std::string_view library_share_key(LibraryItemKind kind);

LibraryJobResult set_library_item_enabled_job(LibraryItemKind kind, std::string name, bool on, Folder folder);
LibraryJobResult import_skills_job(ImportSource source, bool project, Folder folder);
LibraryJobResult pick_skill_import_source(bool zip, bool project, Folder folder);
LibraryJobResult import_mcp_servers_job(std::string text, bool project, Folder folder);
LibraryJobResult library_share_job(LibraryItemKind kind, std::string name, std::filesystem::path path);
LibraryJobResult create_library_item_job(LibraryItemKind kind, std::string name, bool project, Folder folder);
LibraryJobResult read_library_job(Folder folder);

// The path the user picked, none when nothing was chosen, or the failure text.
struct FilePick {
  std::optional<std::filesystem::path> chosen;
  std::optional<std::string> failure;
};
FilePick pick_import_path(bool zip);

// Runs `work` on a detached worker that sends its one result. A worker that cannot start
// leaves the channel closed, which the page reads as a job that stopped without an answer.
LibraryJob spawn_library_job(std::string label, std::function<LibraryJobResult()> work);

}  // namespace drav::app
