/*
 * Carries a fixed set of skill texts in the program and reads the names, descriptions and files of
 * skills. The source table is converted once into CRLF copies, and the views handed out point into
 * those copies for the rest of the run. read_skill_summary splits a text into name, description
 * and body; the lookup by name relies on it, so a built-in skill is found by the name in its front
 * matter. The folder functions all go through list_dir_entries_sorted, which gives them one order
 * and one size limit, and a folder that cannot be opened counts as empty.
 */
#include "library/builtin_skills.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "library/frontmatter.h"
#include "library/records.h"

namespace drav::library {
namespace fs = std::filesystem;
namespace {

// Written with line feeds; shipped with CRLF.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kSkillSources{{
    {"add-stripe-checkout", R"(---
name: add-stripe-checkout
description: "Adds Stripe Checkout payments to a web app: a server endpoint that creates a Checkout Session, a pay button, success and cancel pages, and a verified webhook. Use when the user wants to accept payments, add a checkout, subscriptions or a pay button with Stripe."
license: MIT
metadata:
  author: Drav
  version: "1.0"
---
# Add Stripe Checkout

1. Find the web framework the project uses and install Stripe's official server library for its language.
2. Read `STRIPE_SECRET_KEY` and `STRIPE_WEBHOOK_SECRET` from the environment, never from the code, and list both in the example env file (`.env.example` or the project's equivalent) without real values.
3. Add a server endpoint that creates a Checkout Session for the product or plan and returns its address.
4. Add a pay button that calls the endpoint and sends the customer to the returned address.
5. Add a success page and a cancel page, and pass their addresses when the session is created.
6. Add a webhook endpoint that verifies the signature with the webhook secret before it trusts any event, and handles `checkout.session.completed`.
7. Run the whole flow in test mode with a test card, forwarding webhooks to the local server with the Stripe command-line tool.

## Rules

- Use test-mode keys until the user says to go live.
- Finish by telling the user which environment variables to set and which webhook address to register in the Stripe dashboard.
)"},
    {"code-review", R"(---
name: code-review
description: "Reviews code changes (a diff, branch or pull request) for bugs, security issues and clarity, and gives specific, prioritized feedback. Use when the user asks for a review, asks to check a PR or diff, or asks if code is ready to merge."
license: MIT
metadata:
  author: Drav
  version: "1.0"
---
# Code review

1. Get the diff against the base branch (`git --no-pager diff main...HEAD`, or the pull request's diff).
2. Read the changed code and enough of the code around it to understand what it does.
3. Check, in this order: correctness (logic, edge cases, error paths), security (untrusted input, secrets, permissions), data (migrations, breaking changes to formats and interfaces), tests (do they cover the change and would they fail without it), and clarity.

## Report

- A verdict first: ready to merge, or needs changes.
- Then the findings ranked by severity, each with its file, line and a concrete fix.
- Leave out nitpicks a formatter or linter would catch.
)"},
    {"debug-error", R"(---
name: debug-error
description: "Finds the root cause of an error, crash or wrong behaviour and fixes it, then proves the fix. Use when the user pastes an error message, stack trace or log, or says something is broken or not working."
license: MIT
metadata:
  author: Drav
  version: "1.0"
---
# Debug an error

1. Restate the problem in one sentence: what happens, and what should happen instead.
2. Reproduce it with a command, a request or a test before changing anything.
3. Read the stack trace from the first frame that lies in the user's own code.
4. Form one hypothesis at a time and test it with the smallest experiment.
5. Fix the root cause, not the symptom.
6. Re-run the reproduction and the tests related to the change.
7. Remove any temporary logging you added.

## Report

- The cause, with file and line.
- The fix.
- How you verified it: the reproduction before and after.
)"},
    {"deploy-web-app", R"(---
name: deploy-web-app
description: "Prepares and deploys a web app to a hosting platform, sets environment variables, and checks the live site works. Use when the user asks to deploy, publish, host or put their app online."
license: MIT
metadata:
  author: Drav
  version: "1.0"
---
# Deploy a web app

1. Build the app locally first and fix the build before deploying anything.
2. Find the hosting platform from the project's configuration, or ask the user which one to use.
3. List every environment variable the app reads. Real values are set on the platform, never committed.
4. Deploy with the platform's own command-line tool or its Git integration.
5. Open the live address and check that the main pages and API calls work.

## Report

The live address, the deployed commit, the variables that were set or are still missing, and any failure with its log.

Never deploy to production without the user's consent.
)"},
    {"explain-repo", R"(---
name: explain-repo
description: "Explains an unfamiliar codebase: what it does, how it is structured, how to run it, and where key logic lives. Use when the user asks to explain, onboard to, map or summarize a repository or project."
license: MIT
metadata:
  author: Drav
  version: "1.0"
---
# Explain a repository

1. Read the top-level files: README, package or build manifests, configuration.
2. List the tree two levels deep, leaving out dependency and build folders.
3. Read the entry points.
4. Find the install, run and test commands.
5. When the user names a feature, trace it from its entry point to where the work happens.

## Answer with

- Purpose: what the project does, in two or three sentences.
- Structure: the main folders and what lives in each.
- Commands: install, run, test.
- Five to ten key files and what each is for.
- Open questions.

Cite file paths for every claim, and say "not found" instead of guessing.
)"},
    {"fix-failing-tests", R"(---
name: fix-failing-tests
description: "Runs the test suite, finds why tests fail, fixes the cause and re-runs until they pass. Use when the user says tests are failing, CI is red, or asks to make the tests pass."
license: MIT
metadata:
  author: Drav
  version: "1.0"
---
# Fix failing tests

1. Find the project's test command and run it.
2. Read the first failure completely.
3. Decide whether the code or the test is wrong; prefer fixing the code.
4. Make the smallest fix that addresses the cause.
5. Re-run that test, then the whole suite.
6. Repeat. Stop after 5 rounds without progress and explain where you are stuck.

Never weaken, skip or delete a test without the user's consent.

## Report

The cause of each failure, the change you made, and the final result of the suite.
)"},
    {"security-check", R"(---
name: security-check
description: "Checks a project for common security problems: leaked secrets, vulnerable dependencies, injection, missing auth and unsafe config. Use when the user asks for a security check, audit, or before publishing or open-sourcing a repo."
license: MIT
metadata:
  author: Drav
  version: "1.0"
---
# Security check

1. Secrets: search the code and the git history for keys, tokens and passwords.
2. Dependencies: run the project's own dependency audit tool.
3. Input handling: look for injection into queries, shell commands and templates.
4. Authorization: check that every route that changes data checks who may do it.
5. Configuration: debug modes, open CORS, default credentials in production settings.

## Report

Findings ranked critical, high and medium, each with file, line and a fix. A real leaked secret must be rotated first; removing it from the code is not enough.

Stay read-only unless the user asks for fixes.
)"},
    {"shopify-theme-edit", R"(---
name: shopify-theme-edit
description: "Makes changes to a Shopify theme (sections, blocks, styles, Liquid templates) and previews them safely before publishing. Use when the user wants to change their Shopify store's design, add a section, or edit Liquid, theme CSS or JS."
license: MIT
metadata:
  author: Drav
  version: "1.0"
---
# Edit a Shopify theme

1. Confirm the theme's files are in the working folder; if not, ask the user to pull the theme first.
2. Find the right file by its folder: `sections`, `blocks`, `snippets`, `templates`, `assets`, `config`, `locales`.
3. Follow the theme's existing patterns. A new section needs its `{% schema %}` block.
4. Preview with the platform's theme development server, at desktop and mobile widths.
5. Publish to an unpublished theme first.

## Rules

- Never push to the live theme without the user's explicit consent.
- Keep visible texts in the theme's locale files, not in the templates.
)"},
    {"write-readme", R"(---
name: write-readme
description: "Writes or updates a clear README for a project based on what the code actually does. Use when the user asks for a README, project docs, setup instructions, or to prepare a repo for publishing."
license: MIT
metadata:
  author: Drav
  version: "1.0"
---
# Write a README

Learn the project by reading it and running it. Keep the parts of an existing README that are still true.

## Structure

1. The name and one line saying what it is.
2. What it does.
3. Requirements.
4. Install and run commands that you have tested.
5. Configuration, with example values only.
6. The test command.
7. The licence, if the project has one.

Describe only features that exist, and mark any command you could not test.
)"},
    {"write-tests", R"(---
name: write-tests
description: "Writes automated tests for existing code using the project's own test framework, and runs them. Use when the user asks to add tests, improve coverage, or test a function, module or endpoint."
license: MIT
metadata:
  author: Drav
  version: "1.0"
---
# Write tests

1. Copy the existing test framework, layout and conventions.
2. List the normal cases, the edge cases and the error cases.
3. Write small tests with clear names, one behaviour each.
4. Mock only external services.
5. Run the new tests, then the full suite.

The tests must pass on the current code. When one fails because the code is wrong, report the bug instead of asserting the wrong behaviour.

Do not add a new test framework without asking.
)"},
    {"verify", R"(---
name: verify
description: "Prove a change actually works — the localhost loop, tests, and what counts as evidence."
---
# Verify

A claim that something works needs evidence: command output, a status code or a snapshot.

## Running code: the localhost loop

1. Start the server with `run_command` and `run_in_background`.
2. Wait with `await_command` and a short, distinctive `pattern` from the server's start-up line.
3. Check the API with `http_request`.
4. Check the page with `browser_snapshot`.
5. Stop it with `process_kill`.

## Code that does not run

Run the project's own checks (tests, type checks, linters) and read their exit codes.

## When it fails

Check that the job is still alive first, then change one thing at a time.

Never claim success you did not observe.
)"},
    {"init", R"(---
name: init
description: "Write this project's DRAV.md so future sessions start with the context you had to dig for."
---
# Init — write the project's DRAV.md

`DRAV.md` at the repository root is injected into every conversation in this project.

1. Gather with tools first: the build, run and test commands, the layout, the conventions the project enforces, and the traps that cost you time.
2. Keep it short: what a newcomer needs in the first hour.
3. When a `DRAV.md` exists, merge into it instead of replacing it, and show the user the change.
)"},
    {"simplify", R"(---
name: simplify
description: "Review changed code for reuse, dead weight and altitude, then apply the fixes. Quality, not bug-hunting."
---
# Simplify

Start from the diff (`git --no-pager diff`) and touch only changed code.

## Look for

- Reuse: code that repeats something the project already has.
- Dead weight: unused parameters, branches and helpers.
- Altitude: code written at the wrong level of detail for where it sits.
- Naming that hides what a thing is.
- Error handling that hides problems.

## Do not

- Reformat.
- Change behaviour. Report a bug instead of fixing it here.

Run the tests, then report each change in one sentence, or say that nothing needed changing.
)"},
    {"security-review", R"(---
name: security-review
description: "Review changed code for real, exploitable security problems — with a concrete attack path, not a checklist."
---
# Security review

Start from the diff and the callers of the changed code.

## Look at

- Untrusted input reaching an interpreter: SQL, shell, templates, eval.
- Server-side requests: validate the resolved address and every redirect.
- Path containment: joined paths that can climb out of their folder.
- Authorization of the object acted on, not only of the user.
- Secrets in logs or URLs.
- Unbounded work driven by input.

## Report

For each finding: file and line, the attacker, the input they control, the consequence and the smallest fix, ranked by exploitability. Say what you did not cover.
)"},
    {"build-web-app", R"(---
name: build-web-app
description: "Scaffold a full-stack web app with backend and frontend, then verify it runs."
---
# Build a web app

1. Read the tree and keep the existing stack.
2. Scaffold only what is missing: a backend and a frontend with one or two resources, and a README.
3. Install, run, and hit a happy path end to end.
4. Stop when it runs.

## Avoid

- Replacing a stack that works.
- Giant boilerplate.
- Skipping the verification.
)"},
}};

// The two arrays run in parallel: list[i] takes its name from the source table and its text from
// crlf[i]. A copy of this struct would still have views into the strings of the object it was
// copied from, so it is built once and handed out by reference only.
struct SkillTexts {
  std::array<std::string, kSkillSources.size()> crlf;
  std::array<BuiltinSkill, kSkillSources.size()> list;
};

const SkillTexts& skill_texts() {
  // Built in place: the list's views point into the texts beside them.
  static const SkillTexts* t = [] {
    // Allocated once, on the first call, and never deleted, so views into it stay valid even while
    // other static objects are destroyed at exit. The initialization of a local static also makes
    // a first call from several threads wait for a single build.
    auto* out = new SkillTexts;
    for (std::size_t i = 0; i < kSkillSources.size(); ++i) {
      // The converted text has to be in its final place before the next line takes a view of it.
      // Taken the other way round, the view would refer to the string's contents from before the
      // assignment.
      out->crlf[i] = with_crlf(kSkillSources[i].second);
      out->list[i] = {kSkillSources[i].first, out->crlf[i]};
    }
    return out;
  }();
  return *t;
}

// Walks depth first and adds file paths to out. skill stays the same through the recursion, as the
// base the paths are made relative to, while dir moves down. A folder's files appear where its
// name sorts among its neighbours: a.txt, docs with guide.md in it and run.sh give a.txt,
// docs/guide.md, run.sh.
void walk_files(const fs::path& skill, const fs::path& dir, int level, std::vector<std::string>& out) {
  for (const fs::directory_entry& entry : list_dir_entries_sorted(dir)) {
    // The limit covers the whole walk, because every level adds to the same vector. Once a nested
    // call has filled it, the callers stop here too at their next entry.
    if (out.size() >= kSkillFilesMax) return;
    std::error_code ec;
    // Links are skipped, so the walk cannot follow one out of the skill or round in a circle.
    // is_symlink also gives false when it fails, which is why ec is tested after it; an entry of
    // unknown type is left out.
    if (entry.is_symlink(ec) || ec) continue;
    if (entry.is_directory(ec)) {
      // list_skill_files starts at level 1 and folders are entered up to level 4, so a file may
      // lie three folders below the start. a/b/c/x.md is listed, while a/b/c/d/x.md is passed over
      // without notice.
      if (level < 4) walk_files(skill, entry.path(), level + 1, out);
      continue;
    }
    // A failed is_directory looks like a plain false, so without this test an unreadable entry
    // would be listed as a file.
    if (ec) continue;
    // Compares the paths as text, without touching the disk, and joins the parts with forward
    // slashes. For the skill /s/deploy, the file /s/deploy/docs/a.md becomes docs/a.md.
    out.push_back(entry.path().lexically_relative(skill).generic_string());
  }
}

}  // namespace

// The span refers to the static list, so callers may keep it and the views in it without copying.
std::span<const BuiltinSkill> builtin_skill_files() { return skill_texts().list; }
// Depends on the order of kSkillSources: the first ten entries, add-stripe-checkout to
// write-tests, are the ones returned. A new entry placed among them would push write-tests out, so
// additions that do not belong to this group go after it.
std::span<const BuiltinSkill> builtin_skill_template() { return builtin_skill_files().first(10); }

// Parses the texts one after the other until a name matches exactly, case included. The result is
// the whole CRLF text with its front matter, as a view that stays valid; an unknown name gives
// nullopt.
std::optional<std::string_view> builtin_skill_texts(std::string_view name) {
  for (const BuiltinSkill& s : builtin_skill_files())
    if (read_skill_summary(s.name, s.text).name == name) return s.text;
  return std::nullopt;
}

// Works on the text alone and always returns a summary: a missing name falls back to
// fallback_name, and a missing description to a line of the body. Whether the description is
// acceptable is left to check_skill_description.
SkillSummary read_skill_summary(std::string_view fallback_name, std::string_view text) {
  const SplitMarkdown split = split_front_matter(text);
  SkillSummary out;
  if (auto name = front_matter_get(split.front_matter, "name")) {
    out.name = std::move(*name);
  } else {
    // The loop removes the ending as often as it occurs, six characters at a time, so
    // review.skill.skill becomes review. The comparison is case sensitive, so review.SKILL stays
    // as it is.
    std::string_view n = fallback_name;
    while (n.ends_with(".skill")) n.remove_suffix(6);
    out.name = std::string(n);
  }
  // Must come before the description, whose fallback reads out.body. Only leading white space
  // goes; the end of the body is kept as written.
  out.body = std::string(core::trim_start(split.body));
  if (auto d = front_matter_get(split.front_matter, "description"))
    out.description = std::move(*d);
  else
    out.description = first_content_line(out.body);
  return out;
}

// Gives the direct children of dir, sorted by name and at most kDirEntriesMax of them. It does not
// descend, and it leaves links and folders in, so callers do their own filtering.
std::vector<fs::directory_entry> list_dir_entries_sorted(const fs::path& dir) {
  // By the name's bytes, as comparing the one-part paths of the names does.
  std::vector<std::pair<std::string, fs::directory_entry>> named;
  // One error code serves both opening and stepping. If opening fails the loop never runs and the
  // result is empty; if a later step fails, the entries read so far are kept.
  std::error_code ec;
  // increment(ec) is used because the iterator's ++ reports a failure by throwing.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    named.emplace_back(it->path().filename().native(), *it);
  // Directory iteration has no defined order, so sorting comes before the cut below; otherwise the
  // entries that survive could differ from one run to the next. Comparing bytes puts capitals
  // first, so README.md comes before a.txt.
  std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  if (named.size() > kDirEntriesMax) named.resize(kDirEntriesMax);
  std::vector<fs::directory_entry> out;
  out.reserve(named.size());
  // The names were only needed as sort keys, so the entries are moved out and the names dropped.
  for (auto& [name, entry] : named) out.push_back(std::move(entry));
  return out;
}

// Same order and limit as list_dir_entries_sorted, reduced to paths. Each path still starts with
// dir as it was passed in, so a relative dir gives relative paths.
std::vector<fs::path> list_dir_sorted(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const fs::directory_entry& entry : list_dir_entries_sorted(dir)) out.push_back(entry.path());
  return out;
}

// Starts the walk in sub, but the paths stay relative to skill: a.md found under docs is returned
// as docs/a.md and can be joined to skill again. A missing sub gives an empty list, the same as a
// folder without files.
std::vector<std::string> list_skill_files(const fs::path& skill, std::string_view sub) {
  std::vector<std::string> out;
  walk_files(skill, skill / std::string(sub), 1, out);
  return out;
}

// Returns a sentence that states the problem, or nullopt when the description passes.
std::optional<std::string> check_skill_description(std::string_view description) {
  // Counts characters, not bytes, after trimming both ends: "  Runs tests  " counts as 10. A
  // description made only of white space therefore counts as 0 and gets the message for an empty
  // one.
  const std::size_t n = core::char_count(core::trim(description));
  if (n == 0) return "The description is empty; it is all the model sees before it loads the skill.";
  // The limit itself is allowed: 1024 characters pass and 1025 are refused, with the counted
  // number in the message.
  if (n > 1024) return "The description is " + std::to_string(n) + " characters; the limit is 1024.";
  return std::nullopt;
}

}  // namespace drav::library
