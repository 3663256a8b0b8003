/*
 * Runs one pull request review from the command line to the written reports. Arguments become
 * ReviewOptions, both revisions are resolved to commits and diffed, the head tree is exported to a
 * scratch folder, and a child process reviews it through a relay run that is opened just before
 * and closed just after. The child's answer becomes a ReviewReport, written as review.md and then
 * review.json. Once the output folder exists, a failure goes through one lambda that writes a
 * failed review.json and gives exit code 1. The list of secrets is shared by all these steps and
 * grows when the run's token arrives.
 */
#include "pr_review/mod.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "agent/mcp_serve/tasks.h"
#include "agent/relay_client/channel/api_run.h"
#include "agent/headless/review_task.h"
#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/file_io.h"
#include "drav/platform/process_tree.h"
#include "pr_review/prompt.h"
#include "startup/session_secrets.h"
#include "version.h"

namespace drav::pr_review {
namespace fs = std::filesystem;

namespace {

// Handed to export_git_tree along with the head commit; 1048576 is 1024 * 1024. The paths the
// export leaves out come back in its skipped list, which the prompt passes on to the model.
constexpr std::uint64_t kBlobLimit = 1048576;
// Bounds how much of DRAV.md read_git_blob returns for the prompt.
constexpr std::size_t kGuidanceChars = 8000;

// The line is put together first and written with one call, so its prefix, text and newline go out
// as one piece. The flush makes progress show at once, even where stderr goes to a log.
void note(std::string_view text) {
  std::string line = "drav-review: ";
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Accepts ASCII only, without regard to locale. A key of 128 characters passes, one of 129 or an
// empty one does not.
bool run_key_ok(std::string_view k) {
  if (k.empty() || k.size() > 128) return false;
  for (unsigned char c : k)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
          c == ':' || c == '-'))
      return false;
  return true;
}

// Pads the name to 24 columns so the texts line up: "--description-file F" has 20 characters and
// gets 4 spaces. A name of 24 or more gets no padding, so it would touch its text.
std::string option_line(std::string_view name, std::string_view text) {
  std::string line = "  ";
  line += name;
  if (name.size() < 24) line.append(24 - name.size(), ' ');
  line += text;
  return line + "\n";
}

// A clock set before 1970 gives a negative count, which the unsigned cast would turn into a huge
// number; it becomes 0 instead.
std::uint64_t epoch_nanos() {
  const auto n = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
  return n.count() > 0 ? static_cast<std::uint64_t>(n.count()) : 0;
}

std::string keys_page() { return relay::site_url() + "/account#api-keys"; }

// The names come from own_key_providers, so the message follows that list when a provider is
// added.
std::string own_keys_missing_text() {
  std::string names;
  for (const auto& p : agent::own_key_providers()) {
    if (!names.empty()) names += ", ";
    names += p.variable;
  }
  return "Drav's review runs on your own model keys, and none was set. Store at least one as a repository secret and pass "
         "it to the step's environment under its name: " +
         names + ".";
}

// Whole seconds, rounded down: 59.9 s gives 59. The steady clock keeps a change of the system time
// from bending the result.
std::uint64_t seconds_since(std::chrono::steady_clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

std::string review_help_text() {
  std::string t = "drav " + std::string(app::version()) + " \u2014 review a pull request, read-only\n";
  t += "\nUSAGE: drav review --base <rev> --head <rev> [OPTIONS]\n\nOPTIONS:\n";
  t += option_line("--repo DIR", "the repository (default: .)");
  t += option_line("--out-dir DIR", "where review.md and review.json go (default: drav-review)");
  t += option_line("--work-dir DIR", "where the exported tree is made, then removed (default: the temp dir)");
  t += option_line("--title TEXT", "the pull request's title");
  t += option_line("--description-file F", "the pull request's description");
  t += option_line("--repo-name NAME", "owner/repo, for the review's words");
  t += option_line("--blob-url URL", "https://github.com/<owner>/<repo>/blob/<sha>, to link each finding");
  t += option_line("--model NAME", "a model, or auto (default)");
  t += option_line("--max-diff-chars N",
                   "the diff the model is shown, at most (default " + std::to_string(kDefaultMaxDiffChars) + ")");
  t += option_line("--timeout-secs N", "the review's time limit (default " + std::to_string(kDefaultTimeoutSecs) + ")");
  t += option_line("--run-key KEY", "the Drav API run's idempotency key");
  t += "\nENVIRONMENT:\n";
  t += option_line("DRAV_API_KEY", "your Drav API key (" + std::string(relay::kApiKeyPrefix) + "\u2026) \u2014 required");
  t += option_line("<PROVIDER>_API_KEY", "at least one of your own model keys; the review runs on them");
  t += "\nNothing in the pull request is run. Drav reads its diff and its files, and nothing else.\n";
  return t;
}

// Reads strict pairs of option and value, stopping at the first error. Exactly one outcome is set:
// `help`, `error` or `options`. An option given twice keeps its last value.
ParsedArgs parse_review_args(const std::vector<std::string>& args) {
  ParsedArgs out;
  ReviewOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only where an option is expected: "--title -h" is a title.
    if (a == "-h" || a == "--help") {
      out.help = true;
      return out;
    }
    // Each name here also needs a branch below. A name with no branch would be accepted and its
    // value dropped without a word.
    static constexpr std::array<std::string_view, 13> kOptions = {
        "--repo",      "--base",      "--head",  "--out-dir",        "--work-dir",     "--title",  "--description-file",
        "--repo-name", "--blob-url", "--model", "--max-diff-chars", "--timeout-secs", "--run-key"};
    if (std::find(kOptions.begin(), kOptions.end(), a) == kOptions.end()) {
      out.error = "unknown argument `" + a + "`";
      return out;
    }
    if (i + 1 >= args.size()) {
      out.error = a + " needs a value";
      return out;
    }
    // Takes the value whatever it looks like, even when it starts with a dash, and moves `i` so
    // the next round starts at an option again.
    const std::string& v = args[++i];
    if (a == "--repo") o.repo = v;
    else if (a == "--base") o.base = v;
    else if (a == "--head") o.head = v;
    else if (a == "--out-dir") o.out_dir = v;
    else if (a == "--work-dir") o.work_dir = fs::path(v);
    else if (a == "--title") o.title = v;
    else if (a == "--description-file") o.description_file = fs::path(v);
    else if (a == "--repo-name") o.repo_name = v;
    else if (a == "--model") o.model = v;
    else if (a == "--max-diff-chars") {
      // 1000 is accepted and 999 refused; text that plain_number can't read gives no value and
      // ends in the same message.
      const auto n = plain_number(v);
      if (!n || *n < 1000) {
        out.error = "--max-diff-chars must be a number of at least 1000";
        return out;
      }
      o.max_diff_chars = *n;
    } else if (a == "--timeout-secs") {
      const auto n = plain_number(v);
      // Both ends are allowed: 30 and 14400 pass, 29 and 14401 do not.
      if (!n || *n < 30 || *n > 14400) {
        out.error = "--timeout-secs must be 30 to 14400";
        return out;
      }
      o.timeout_secs = *n;
    } else if (a == "--run-key") {
      if (!run_key_ok(v)) {
        out.error = "--run-key must be 1 to 128 characters of letters, digits and . _ : -";
        return out;
      }
      o.run_key = v;
    } else if (a == "--blob-url") {
      // Only the scheme is checked, in lower case. The URL later becomes the start of each
      // finding's link target in review.md, so other schemes are kept out here.
      if (!v.starts_with("https://") && !v.starts_with("http://")) {
        out.error = "--blob-url must be an http(s) URL, not `" + v + "`";
        return out;
      }
      o.blob_url = v;
    }
  }
  // Checked after the loop because the options may come in any order. An empty value, as in
  // `--base ""`, counts as missing too.
  if (o.base.empty() || o.head.empty()) {
    out.error = "--base and --head are required";
    return out;
  }
  out.options = std::move(o);
  return out;
}

std::optional<std::string> write_via_temp_file(const OutputFolder& folder, const std::string& name, std::string_view bytes) {
  // Both "review.md" and "review.json" give "review.tmp-write", so the two reports share one
  // temporary and have to be written one after the other.
  const std::string temp = fs::path(name).replace_extension("tmp-write").native();
  // The temporary is opened and the report renamed inside the folder, through no link: one the
  // pull request put under either name is refused, or replaced, never written through.
  core::AtomicWriteOptions options;
  options.reusable_temp = true;
  const auto written = core::replace_file_in_folder(folder.fd, name, bytes, options, temp);
  if (written) return std::nullopt;
  // An os_code of 0 means the failure carries no system error, so the message falls back to the
  // description of its kind.
  const int err = written.error().os_code;
  const std::string why = err != 0 ? std::strerror(err) : std::string(io_kind_description(written.error().kind));
  // A failed rename concerns the report itself, so that path is named; at other stages the
  // temporary is the file in trouble. ELOOP is how the system reports a link it was told not to
  // follow, and it gets its own wording.
  if (written.error().stage == core::WriteStage::Rename) return "cannot write " + (folder.shown / name).string() + ": " + why;
  const fs::path temp_path = folder.shown / temp;
  return "cannot write " + temp_path.string() + ": " + (err == ELOOP ? platform::link_refusal(temp_path) : why);
}

bool write_review_json(const OutputFolder& folder, const json::Value& value) {
  if (auto e = write_via_temp_file(folder, "review.json", json::write_value_text(value, true))) {
    note(*e);
    return false;
  }
  return true;
}

// Masks the message once and uses that text both for stderr and for review.json. The object has
// the same "version" as a finished review; readers tell them apart by "status". A failed write is
// only noted, since the review has failed already.
void write_failed_review(const OutputFolder& out_dir, const ReviewFailure& failure, const std::vector<std::string>& secrets) {
  const std::string message = redact_secret_text(failure.message, secrets);
  note(failure.code + " \u2014 " + message + (failure.link ? " " + *failure.link : std::string()));
  json::Value error = json::Value::object();
  error["code"] = failure.code;
  error["link"] = failure.link ? json::Value(*failure.link) : json::Value(nullptr);
  error["message"] = message;
  json::Value v = json::Value::object();
  v["error"] = std::move(error);
  v["status"] = "failed";
  v["version"] = 1;
  (void)write_review_json(out_dir, v);
}

bool write_review_reports(const OutputFolder& out_dir, const ReviewReport& report, const std::optional<std::string>& blob_url,
                          const std::vector<std::string>& secrets) {
  const fs::path md_path = out_dir.shown / "review.md";
  // Masked after rendering, so a secret the model quoted in any part of the report is caught. If
  // this write fails, review.json is not tried.
  if (auto e = write_via_temp_file(out_dir, "review.md", redact_secret_text(render_review_markdown(report, blob_url), secrets))) {
    note(*e);
    return true;
  }
  // Masked as text, then read back: a masked value must not break the document.
  const std::string masked = redact_secret_text(json::write_value_text(review_envelope(report)), secrets);
  // By now review.md is in place, so a failure from here on leaves the Markdown report without its
  // JSON.
  auto value = json::parse_value(masked);
  if (!value) {
    note("the review's report no longer reads as JSON once its secrets are masked; review.json was not written");
    return true;
  }
  if (!write_review_json(out_dir, *value)) return true;
  note("wrote " + md_path.string() + " (" + std::to_string(report.findings.size()) + " finding" +
       (report.findings.size() == 1 ? "" : "s") + ")");
  return false;
}

// Process id and time together keep two runs from sharing a key by chance, also when a container
// hands out the same process id each time.
std::string default_run_key() { return "review-" + std::to_string(::getpid()) + "-" + std::to_string(epoch_nanos()); }

Result<ScratchDir> create_review_work_dir(const std::optional<fs::path>& work_dir) {
  // The option wins, then a non-empty TMPDIR, then /tmp.
  fs::path parent;
  if (work_dir) parent = *work_dir;
  else if (const char* t = std::getenv("TMPDIR"); t && *t) parent = t;
  else parent = "/tmp";
  // Absolute: the child runs inside it and is handed paths below it.
  std::error_code ec;
  // fs::absolute works on the path alone and does not need the folder to exist. If it fails, the
  // path is used as given.
  if (const fs::path abs = fs::absolute(parent, ec); !ec) parent = abs;
  // A private folder under a name nobody can take first, in a temp folder others share.
  std::string templ = (parent / ("drav-review-" + std::to_string(::getpid()) + "-XXXXXX")).string();
  // mkdtemp needs the six X at the very end and overwrites them in place, so afterwards `templ`
  // holds the real name. The chmod then sets the mode outright, whatever the umask was.
  if (!::mkdtemp(templ.data())) return fail("cannot create " + templ + ": " + std::strerror(errno), io_kind_from_errno(errno));
  ::chmod(templ.c_str(), 0700);
  return ScratchDir(fs::path(templ));
}

// The path is resolved first because the default "." has no useful name of its own: run in
// /work/app it gives "app". The root folder has an empty file name and takes the fallback, as does
// a name that is not UTF-8, since the name ends up in the prompt.
std::string default_repo_name(const fs::path& repo) {
  std::error_code ec;
  const fs::path canon = fs::canonical(repo, ec);
  if (ec) return "this repository";
  const std::string name = canon.filename().string();
  if (name.empty() || !core::is_valid_utf8(name)) return "this repository";
  return name;
}

// A file that can't be read or is not UTF-8 gives an empty text rather than a failure; the prompt
// then says "(no description)" and the review goes on.
std::string read_description_file(const fs::path& file) {
  auto text = core::read_whole_file(file);
  if (!text || !core::is_valid_utf8(*text)) return {};
  return std::move(*text);
}

// Rewords the relay's error for someone reading a CI log. A refused key gets its own text in place
// of the relay's; other messages keep theirs except for the phrase about starting again. Code and
// link pass through as they are.
ReviewFailure review_failure_from_api_error(std::string code, std::string message, std::optional<std::string> link) {
  if (code == "invalid_api_key")
    message = "This Drav API key was refused (missing, malformed or revoked). Create a new one at " + keys_page() +
              " and store it as the repository secret DRAV_API_KEY.";
  else
    message = replace_all(std::move(message), "start the task again", "re-run the review");
  return {std::move(code), std::move(message), std::move(link)};
}

namespace {
// Declared here because the command below calls it before its definition; both unnamed namespaces
// are the same one.
int review_pull_request(const ReviewOptions& o);
}  // namespace

int run_review_command(const std::vector<std::string>& args) {
  // Same text as for --help, but exit code 2: nothing was asked for.
  if (args.empty()) {
    std::fputs((review_help_text() + "\n").c_str(), stderr);
    return 2;
  }
  // The review's child process enters here. It has to come before parsing, which would refuse
  // --child as an unknown argument, and it counts only as the first argument.
  if (args.front() == "--child") return agent::run_review_task();
  const ParsedArgs parsed = parse_review_args(args);
  if (parsed.help) {
    std::fputs((review_help_text() + "\n").c_str(), stderr);
    return 0;
  }
  if (!parsed.options) {
    std::fputs(("drav-review: " + parsed.error + "\n\n" + review_help_text() + "\n").c_str(), stderr);
    return 2;
  }
  // The review's child and all it starts end with the review, on a signal too.
  (void)platform::adopt_orphans();
  // Set up before the review starts any process, so a signal that comes early is covered too. The
  // call after the review does the same for a normal end.
  platform::end_descendants_on_stop_signal();
  const int code = review_pull_request(*parsed.options);
  platform::end_descendants();
  return code;
}

namespace {

// The steps are ordered so that cheap checks come before costly ones: the keys are checked before
// the tree is exported, and the relay run is opened only when the prompt is ready.
int review_pull_request(const ReviewOptions& o) {
  const auto start = std::chrono::steady_clock::now();
  // Collected before anything can fail, so that even the first error message is masked.
  std::vector<std::string> secrets = collect_secret_values(secret_variable_names());

  // The checkout under review may hold any part of the output folder as a link to anywhere:
  // the folder is made part by part through none, before anything is written in it.
  auto made = platform::make_folders_no_follow(o.out_dir);
  if (!made) {
    // Without the folder there is nowhere to put a failed review.json, so this goes to stderr
    // alone and returns 2 instead of 1.
    note("cannot create " + o.out_dir.string() + ": " + made.error().message);
    return 2;
  }
  // `out` borrows the descriptor that `made` holds, so `made` must stay in scope until the last
  // report is written.
  const OutputFolder out{made->get(), o.out_dir};
  // Takes `secrets` by reference, so failures after the run is opened mask its token as well.
  auto fail = [&](std::string code, std::string message, std::optional<std::string> link = std::nullopt) {
    write_failed_review(out, {std::move(code), std::move(message), std::move(link)}, secrets);
    return 1;
  };
  // From here on only the resolved commits are used; a branch that moves during the review can't
  // mix two states.
  auto base = resolve_commit(o.repo, o.base);
  if (!base) return fail("git_error", base.error().message);
  auto head = resolve_commit(o.repo, o.head);
  if (!head) return fail("git_error", head.error().message);
  auto diff_text = git_diff_text(o.repo, *base, *head);
  if (!diff_text) return fail("git_error", diff_text.error().message);
  const std::vector<DiffFile> files = parse_git_diff(*diff_text);
  note(std::to_string(files.size()) + " changed file(s) between " + base->substr(0, 10) + " and " + head->substr(0, 10));

  // Settled before the keys are looked at, so a pull request without changes needs none. The empty
  // tree path is never read because there are no findings to locate, and `structured` makes the
  // report say "No findings." rather than that the answer had no findings block.
  if (files.empty()) {
    ReviewAnswer answer;
    answer.summary = "This pull request changes no files.";
    answer.structured = true;
    ReviewReportMeta meta;
    meta.head = *head;
    meta.base = *base;
    meta.seconds = seconds_since(start);
    const ReviewReport report = build_review_report(answer, files, fs::path(), meta);
    return write_review_reports(out, report, o.blob_url, secrets) ? 1 : 0;
  }

  const BoundedDiff bounded = filter_lockfiles(files, o.max_diff_chars);
  if (!bounded.dropped.empty())
    note("the diff is capped at " + std::to_string(o.max_diff_chars) + " characters: " +
         std::to_string(bounded.dropped.size()) + " file(s) not shown to the model");

  // Trimmed because a stored secret often ends in a newline; a blank value counts as missing.
  const std::string api_key(core::trim(app::credential_env_var("DRAV_API_KEY").value_or("")));
  if (api_key.empty())
    return fail("missing_api_key", "Drav's review needs a Drav API key. Create one at " + keys_page() +
                                       " and store it as the repository secret DRAV_API_KEY.");
  const std::vector<agent::OwnKey> own_keys = agent::own_provider_keys();
  if (own_keys.empty()) return fail("own_keys_missing", own_keys_missing_text());

  auto work = create_review_work_dir(o.work_dir);
  if (!work) return fail("work_dir", work.error().message);
  // The tree and the home folder lie side by side, so the key file written below `home` is not in
  // the tree the model is given to read.
  const fs::path tree = work->path() / "tree";
  const fs::path home = work->path() / "home";
  auto exported = export_git_tree(o.repo, *head, tree, kBlobLimit);
  if (!exported) return fail("git_error", exported.error().message);
  note("\texported " + std::to_string(exported->files_written) + " file(s) to read (" +
       std::to_string(exported->skipped.size()) + " not exported)");
  if (!agent::write_child_keys_file(home / ".drav", own_keys)) return fail("work_dir", "cannot write the review's key file");

  ReviewPromptInput in;
  in.repo_name = o.repo_name ? *o.repo_name : default_repo_name(o.repo);
  in.title = o.title;
  if (o.description_file) in.description = read_description_file(*o.description_file);
  in.base = *base;
  in.head = *head;
  in.files = files;
  in.bounded = bounded;
  in.skipped = exported->skipped;
  // Read from the base commit, not the head: a pull request that edits DRAV.md can't change the
  // guidance for its own review.
  in.guidance = read_git_blob(o.repo, *base, "DRAV.md", kGuidanceChars);
  in.max_diff_chars = o.max_diff_chars;
  const std::string prompt = build_review_prompt(in);

  const std::string run_key = o.run_key ? *o.run_key : default_run_key();
  auto run = relay::open_review_run("api", api_key, run_key);
  if (!run) {
    ReviewFailure f = review_failure_from_api_error(run.error().code, run.error().message, run.error().link);
    return fail(std::move(f.code), std::move(f.message), std::move(f.link));
  }
  // Must come right after the run is opened and before anything that may print or fail with the
  // token in its text.
  secrets.push_back(run->token);
  note("opened Drav API run " + run->run_id);

  agent::ReviewInstructions instructions{tree.string(), prompt, o.model, o.timeout_secs};
  auto outcome = agent::run_review_child(run->token, work->path(), home, instructions);
  // A child that gave no outcome at all is recorded as "failed".
  const std::string ending = outcome ? mcp_serve::task_ending_code(outcome->end.ending) : "failed";
  // Closed before the outcome is judged, so the run is ended on the failure paths below as well.
  // If closing fails the review still counts.
  if (!relay::close_api_run(run->token, run->run_id, ending))
    note("the relay did not record run " + run->run_id + "'s end (" + ending + "); its token expires on its own");
  if (!outcome) return fail("review_process", outcome.error().message);
  if (!outcome->reads.empty()) {
    std::string paths;
    for (const auto& p : outcome->reads) paths += (paths.empty() ? "" : ", ") + p;
    note("the review read " + std::to_string(outcome->reads.size()) + " file(s): " + paths);
  }
  const mcp_serve::End& end = outcome->end;
  // Only "done" carries an answer to parse. Any other ending becomes the failure's code, with a
  // made-up sentence when it has no message.
  if (end.ending != "done")
    return fail(end.ending, end.message.empty() ? "the review ended `" + end.ending + "`" : end.message);

  ReviewReportMeta meta;
  meta.head = *head;
  meta.base = *base;
  meta.dropped = bounded.dropped;
  meta.files_shown = bounded.files_shown;
  meta.model = outcome->model;
  meta.tool_calls = end.tool_calls;
  meta.seconds = seconds_since(start);
  // Needs the exported tree still on disk: each finding's file is opened there to check its line.
  // `work` is in scope until the return, which keeps it so.
  const ReviewReport report = build_review_report(parse_review_answer(end.result), files, tree, meta);
  return write_review_reports(out, report, o.blob_url, secrets) ? 1 : 0;
}

}  // namespace

}  // namespace drav::pr_review
