/*
 * Keeps the built-in prompts as markdown sources, turns them into CRLF text once per process and
 * hands them out as views through builtin_prompts. starter_prompt parses one entry into an
 * editable object, and seed_starter_prompts writes those objects into a Drive, with a marker file
 * that stops later runs. The two rank functions are separate from this: they move three chosen
 * prompts to the front of a list.
 */
#include "library/starter_prompts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <system_error>

namespace drav::library {
namespace fs = std::filesystem;
namespace {

// Written with line feeds here; the shipped texts carry CRLF.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kPromptSources{{
    {"add-a-feature", R"(---
name: add-a-feature
title: Build a feature
description: Describe a feature and Drav plans and builds it.
inputs: [feature]
---
Add this feature to the project: {{feature}}

Before you change anything, show me a short plan: the files you will touch and the approach you will take. Once I approve it, build the feature, add tests that cover it and run them until they pass.
)"},
    {"add-payments", R"(---
name: add-payments
title: Add Stripe payments
description: Add a working Stripe Checkout in test mode.
inputs: [what_to_sell]
---
Add Stripe Checkout so customers can pay for {{what_to_sell}}. Work in Stripe's test mode, read the API keys from environment variables and never write them into the code, and handle the webhook with its signature verified before you trust an event. Finish with the exact steps I need to take in the Stripe dashboard to set it up.
)"},
    {"deploy-it", R"(---
name: deploy-it
title: Deploy my app
description: Put your app online and check it works.
inputs: [platform]
---
Deploy this app to {{platform}}. First build it locally and make sure the build succeeds. List every environment variable I have to set on the platform, deploy to a preview environment before production, and open the live address to check that the app really works there.
)"},
    {"explain-this-repo", R"(---
name: explain-this-repo
title: Explain this project
description: Get a map of this codebase in 2 minutes.
---
Explain this project to me. What does it do, and how is the code organised? How do I run it and how do I run its tests? Name the 5 to 10 most important files and what each one is for, and cite file paths for everything you say.
)"},
    {"fix-my-tests", R"(---
name: fix-my-tests
title: Fix my failing tests
description: Run the tests and fix what's failing.
---
Run the project's tests and fix every failure at its cause in the code. Never make a test pass by weakening, skipping or deleting it. Re-run the tests until they all pass, then tell me what you changed and why.
)"},
    {"fix-this-error", R"(---
name: fix-this-error
title: Fix this error
description: Paste an error and Drav finds the cause.
inputs: [error]
---
I get this error:

{{error}}

Find the root cause and fix it. Prove the fix: reproduce the error before your change, and show that it is gone after it.
)"},
    {"make-a-readme", R"(---
name: make-a-readme
title: Write a README
description: Create a README from what the code really does.
---
Write a README for this project based on what the code actually does. Include install, run and test commands that you have tried and seen work, and do not describe any feature that does not exist in the code.
)"},
    {"review-my-changes", R"(---
name: review-my-changes
title: Review my changes
description: Review your uncommitted changes or branch before you merge.
---
Review my current changes: the git diff against the main branch, including anything not yet committed. List the bugs and security issues you find, ordered by severity, each with its file and line and a suggested fix. End by saying whether the changes are ready to merge.
)"},
    {"security-scan", R"(---
name: security-scan
title: Security check
description: Find leaked keys and common security problems.
---
Do a read-only security check of this project; do not change any file. Look for leaked secrets and keys, dependencies with known vulnerabilities, injection risks, missing authentication or authorisation, and unsafe configuration. Rank the findings by how serious they are and give a fix for each.
)"},
    {"write-tests-for", R"(---
name: write-tests-for
title: Write tests
description: Add tests for a file or function.
inputs: [target]
---
Write tests for {{target}}, using the project's own test framework and conventions. Cover the normal cases, the edge cases and the error cases. Run the new tests, then run the full test suite to make sure nothing else broke.
)"},
}};

// Owns the converted texts and the entries that view them. It must not be copied or moved: the
// views in the new `list` would still point into the old object's `crlf` strings.
struct PromptTexts {
  std::array<std::string, kPromptSources.size()> crlf;
  std::array<BuiltinPrompt, kPromptSources.size()> list;
};

// The function-local static runs its initializer once, on the first call, even when several
// threads arrive together.
const PromptTexts& prompt_texts() {
  // Built in place: the list's views point into the texts beside them.
  static const PromptTexts* t = [] {
    // Deliberately not freed, so the views handed out stay valid until the process ends, even in
    // code that runs during static destruction.
    auto* out = new PromptTexts;
    for (std::size_t i = 0; i < kPromptSources.size(); ++i) {
      // The text has to be stored before the next line takes a view of it, and must not be changed
      // afterwards, because that could move its characters.
      out->crlf[i] = with_crlf(kPromptSources[i].second);
      out->list[i] = {kPromptSources[i].first, out->crlf[i]};
    }
    return out;
  }();
  return *t;
}

}  // namespace

std::span<const BuiltinPrompt> builtin_prompts() { return prompt_texts().list; }

// Goes through the same markdown parser as the text form. Front matter keys that are absent become
// empty strings, and of each input only the name is kept.
PromptObj starter_prompt(const BuiltinPrompt& entry) {
  ParsedPrompt parsed = parse_prompt_markdown(entry.text);
  PromptObj obj;
  obj.title = parsed.title.value_or("");
  obj.description = parsed.description.value_or("");
  obj.body = std::move(parsed.body);
  obj.name = parsed.name.value_or("");
  for (PromptInput& in : parsed.inputs) obj.inputs.push_back(std::move(in.name));
  return obj;
}

// Safe to repeat after a partial run: prompts already on disk are passed over and only the absent
// ones are written. Once the marker exists, a prompt the user deletes does not come back.
void seed_starter_prompts(const fs::path& drive_root) {
  std::error_code ec;
  // Any entry of that name counts, and so does one that cannot be looked at.
  if (fs::symlink_status(drive_root / kStarterMarker, ec).type() != fs::file_type::not_found) return;
  const fs::path folder = drive_root / "Personal" / "Starter prompts";
  fs::create_directories(folder, ec);
  // Without a usable folder it returns before the marker is written, so a later start can try
  // again.
  if (ec || !fs::is_directory(folder, ec)) return;
  std::size_t unwritten = 0;
  for (const BuiltinPrompt& entry : builtin_prompts()) {
    PromptObj obj = starter_prompt(entry);
    // The file is named after the title and not the short name: "add-a-feature" becomes "Build a
    // feature.prompt.json".
    const fs::path file = folder / (obj.title + ".prompt.json");
    // Any entry with that name is kept, including a prompt the user has edited. It does not count
    // as unwritten, so it does not hold back the marker.
    if (fs::symlink_status(file, ec).type() != fs::file_type::not_found) continue;
    if (!write_prompt_object(file, obj)) ++unwritten;
  }
  // One prompt that will not write stays missing; more than that is a disk that was full or
  // shut for the moment, and the next start tries again.
  if (unwritten > 1) return;
  // The marker is an empty file whose presence alone matters. If it cannot be created, the next
  // call goes through the prompts again and skips those already there.
  if (FILE* f = std::fopen((drive_root / kStarterMarker).c_str(), "wb")) std::fclose(f);
}

// Matches the exact short name, not the title. Every other name shares the largest rank, so those
// prompts tie and come after the three listed here.
std::size_t builtin_prompt_rank(std::string_view name) {
  if (name == "explain-this-repo") return 0;
  if (name == "fix-this-error") return 1;
  if (name == "add-a-feature") return 2;
  return std::numeric_limits<std::size_t>::max();
}

void sort_starter_prompts(std::vector<LibraryItem>& prompts) {
  // The sort must be stable because most entries tie. Add-a-feature, deploy-it, explain-this-repo
  // has ranks 2, largest, 0 and becomes explain-this-repo, add-a-feature, deploy-it.
  std::stable_sort(prompts.begin(), prompts.end(), [](const LibraryItem& a, const LibraryItem& b) {
    return builtin_prompt_rank(a.name) < builtin_prompt_rank(b.name);
  });
}

}  // namespace drav::library
