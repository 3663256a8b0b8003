#pragma once
// A terminal block's command kept as a Drive workflow in the Personal folder.
#include <filesystem>
#include <string>
#include <string_view>

#include "drav/core/result.h"

namespace drav::drive {

// The Drive root: the `drive` folder of the data folder.
std::filesystem::path drive_root();

// Trimmed, every '/' as '-', "Untitled" when nothing is left.
std::string sanitize_object_name(std::string_view title);
// The characters a file name may not hold (\ : * ? " < > |) as '-'.
std::string safe_path_name(std::string_view text);

// The workflow file's text: name, description and command, pretty-printed.
std::string workflow_json(std::string_view name, std::string_view description, std::string_view command);

enum class SaveBlockOutcome { Saved, BlankCommand };

// Writes "<first four words>.workflow.json" in Personal, replacing a workflow of that name.
// A blank command writes nothing; a folder or write failure comes back as the error.
Result<SaveBlockOutcome> save_block_as_workflow(std::string_view command);

}  // namespace drav::drive
