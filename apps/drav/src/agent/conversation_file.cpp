/*
 * Parses a whole saved conversation to pick out its title and owner key, setting aside text that
 * is not a JSON object.
 */
#include "agent/conversation_file.h"

#include <system_error>

#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/core/log.h"
#include "settings/data_dirs.h"

namespace drav::agent {

std::optional<SavedConversationHead> quarantine_conversation_file(const std::filesystem::path& path) {
  auto text = core::read_whole_file(path);
  // Returns before the move, so a file that merely cannot be read stays where it is.
  if (!text) return std::nullopt;
  auto parsed = json::parse_value(*text);
  if (!parsed || !parsed->is_object()) {
    // Errors from both calls are dropped: if the move fails, the caller still just gets none.
    std::error_code ec;
    auto folder = path.parent_path() / "corrupt";
    std::filesystem::create_directories(folder, ec);
    std::filesystem::rename(path, folder / path.filename(), ec);
    return std::nullopt;
  }
  SavedConversationHead head;
  if (auto it = parsed->find("title"); it != parsed->end() && it->is_string())
    head.title = it->get<std::string>();
  if (auto it = parsed->find("account_key"); it != parsed->end() && it->is_string())
    head.account_key = it->get<std::string>();
  return head;
}

std::string current_account_key_string() { return settings::current_account_key().value_or(""); }

}  // namespace drav::agent
