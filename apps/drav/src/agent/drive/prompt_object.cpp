/*
 * Parses what read_drive_text returns, so a failed read reaches the parser as empty text.
 */
#include "agent/drive/prompt_object.h"

#include "agent/drive/drive_records.h"

namespace drav::agent {

library::PromptObj open_prompt_object(const std::filesystem::path& path) {
  auto parsed = library::PromptObj::deserialize(read_drive_text(path));
  return parsed ? std::move(*parsed) : library::PromptObj{};
}

}  // namespace drav::agent
