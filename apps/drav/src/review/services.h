#pragma once
// The panel's per-frame step and its side of the language server conversation: everything that
// arrives from its workers and its server enters the panel's state here.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "drav/core/clock.h"
#include "drav/core/json/value_fwd.h"
#include "review/mod.h"

namespace drav::review {

// The languageId a document is announced with ("plaintext" for anything unknown).
const char* language_id_for_path(const std::filesystem::path& path);
// Announces the file to the panel's server once per path; nothing without a server.
void lsp_did_open(ReviewPanel& panel, const std::filesystem::path& path);
// After a (re)load into the editor: the version goes on from what the server was last told,
// and a text that differs from it is sent at once.
void continue_document_version(ReviewPanel& panel, const core::Clock& clock);

// The texts of answers, none when the answer holds nothing usable.
std::optional<std::string> hover_text_of(const json::Value& response);
std::optional<std::pair<std::filesystem::path, std::uint64_t>> definition_location_of(const json::Value& response);
std::vector<std::string> completion_texts_of(const json::Value& response);

// The grep fallback for a hover key, on a worker of its own; it replaces an earlier job.
void start_grep_hover(ReviewPanel& panel, const std::string& key, const std::string& word);

// One frame's step; asks for the delayed repaints that keep polling what is outstanding.
void pump_lsp(ReviewPanel& panel, const core::Clock& clock);

// The language bar's Enable or Retry. `search_path` replaces PATH for the server search.
void start_language_server(ReviewPanel& panel, const std::optional<std::string>& search_path = std::nullopt);

struct LanguageServerChoice {
  const char* marker;
  const char* program;
  std::vector<std::string> args;
  const char* display_name;
};
// The first server whose marker exists in `root`.
std::optional<LanguageServerChoice> choose_language_server(const std::filesystem::path& root);
// The whole `initialize` request (id 1) for a server started in `root`.
json::Value initialize_request(const std::filesystem::path& root);

}  // namespace drav::review
