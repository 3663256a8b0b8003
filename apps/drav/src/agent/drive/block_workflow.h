#pragma once
// A terminal block's command kept as a Drive workflow in the Personal folder.
#include <string_view>

#include "drav/core/result.h"

namespace drav::agent {

enum class SaveBlockOutcome { Saved, BlankCommand };

// Writes "<first four words>.workflow.json" in Personal. A file of that name is reused only
// when it holds the same command; otherwise the next free name ("… 2") is taken, so no saved
// workflow is lost. A blank command writes nothing; a folder or write failure comes back as
// the error.
Result<SaveBlockOutcome> save_block_as_workflow(std::string_view command);

}  // namespace drav::agent
