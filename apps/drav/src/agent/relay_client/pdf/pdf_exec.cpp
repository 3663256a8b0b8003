/*
 * Runs one external PDF maker under a time limit and a cancel flag, and prepares the files around
 * that run. The child gets its own process group, so that its helpers can be killed with it, while
 * two threads drain its pipes and the calling thread polls for exit, cancel or the limit. Once the
 * child has ended, the group is cleared and the readers are joined before their buffers are read.
 * The other functions make the scratch folder, the page's file URL and the browser's arguments,
 * move the finished PDF and shorten error text.
 */
#include "agent/relay_client/pdf/pdf_exec.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <fstream>
#include <thread>

#include "drav/core/log.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/file_io.h"
#include "drav/platform/process_tree.h"

namespace drav::relay {

namespace {

using Clock = std::chrono::steady_clock;

// Filled by one reader thread and read by run_with_timeout only after that thread is joined, so it
// needs no lock.
struct PipeRead {
  std::string kept;
  std::uint64_t total = 0;
};

// Reads until the pipe's end or until `stop` is set; polls so a stop is seen even while a
// descendant that escaped the kill still holds the write end.
void read_pipe_until_stopped(platform::UniqueFd fd, std::size_t keep, const std::atomic<bool>& stop,
                             PipeRead& out) {
  char buf[65536];
  while (!stop.load(std::memory_order_relaxed)) {
    const auto r = platform::wait_readable(fd.get(), 20);
    if (!r) {
      if (r.error().os_code == EINTR) continue;
      break;
    }
    // Nothing to read yet: go round again, so the stop flag is looked at.
    if (!*r) continue;
    const auto n = platform::read_some(fd.get(), buf, sizeof buf);
    if (!n) {
      if (n.error().os_code == EINTR || n.error().os_code == EAGAIN) continue;
      break;
    }
    // Zero bytes means every write end is closed, which is the normal end.
    if (*n == 0) break;
    out.total += std::uint64_t(*n);
    // Bytes past the cap are still read and counted, because a child would block on a full pipe if
    // nobody drained it. With a cap of 0 only the count grows.
    if (out.kept.size() < keep) out.kept.append(buf, std::min<std::size_t>(*n, keep - out.kept.size()));
  }
}

// ESRCH proves that the group is gone. Any other answer is not enough, since dead members that
// nobody has reaped still belong to the group, so the process list is searched for one that is
// neither a zombie nor dead.
bool group_has_live_member(pid_t group) {
  if (auto probed = platform::probe_group(group); !probed && probed.error().os_code == ESRCH) return false;
  for (const platform::ProcessInfo& p : platform::snapshot_processes()) {
    if (p.pgid == group && p.state != 'Z' && p.state != 'X') return true;
  }
  return false;
}

// Digits come out lowest first and go in at the front: 300 gives c, then 2c, then 12c. Zero needs
// its own case, as the loop would leave an empty text.
std::string hex_lower(std::uint64_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  if (v == 0) return "0";
  std::string out;
  while (v) {
    out.insert(out.begin(), kDigits[v & 15]);
    v >>= 4;
  }
  return out;
}

}  // namespace

std::string io_error_text(int err) {
  // The system's wording, as the standard library reports it.
  return std::error_code(err, std::generic_category()).message();
}

platform::Command pdf_maker_command(const std::filesystem::path& program) {
  platform::Command cmd(program.string());
  cmd.scrub_secrets()
      .own_process_group()
      .set_stdin(platform::Stdio::null())
      .set_stdout(platform::Stdio::piped())
      .set_stderr(platform::Stdio::piped());
  return cmd;
}

// The profile lies in the scratch folder, so the run does not share the user's profile and leaves
// nothing behind once that folder is deleted. Extra flags go before the output path, and the page
// URL comes last.
std::vector<std::string> headless_print_args(const PrintJob& job, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"--headless",   "--disable-gpu",          "--no-pdf-header-footer",
                                   "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                                   "--user-data-dir=" + (job.scratch_dir / "profile").string()};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back("--print-to-pdf=" + job.output_pdf.string());
  args.push_back(file_url_for_path(job.page));
  return args;
}

PrintRunResult run_headless_print(const PrintJob& job, const std::vector<std::string>& extra,
                             std::chrono::milliseconds limit) {
  platform::Command cmd = pdf_maker_command(job.browser);
  cmd.args(headless_print_args(job, extra));
  // Static because a reference to it is passed on; it is never set, so a job without a flag simply
  // cannot be cancelled.
  static const std::atomic<bool> kNever{false};
  return run_with_timeout(std::move(cmd), limit, job.cancel ? *job.cancel : kNever);
}

// Returns an error only when the child or its readers could not be started. Timeout, cancel and a
// bad exit code are all normal outcomes that the caller has to inspect.
PrintRunResult run_with_timeout(platform::Command cmd, std::chrono::milliseconds limit, const std::atomic<bool>& cancel) {
  cmd.set_stdin(platform::Stdio::null())
      .set_stdout(platform::Stdio::piped())
      .set_stderr(platform::Stdio::piped())
      .own_process_group();
  auto spawned = cmd.spawn();
  if (!spawned) {
    int err = spawned.error().os_code != 0 ? spawned.error().os_code : ENOENT;
    return fail("failed to launch: " + io_error_text(err));
  }
  platform::Child child = std::move(*spawned);
  // Kept apart because the group may outlive the child. The child leads its own group, so its pid
  // is also the group's id.
  pid_t group = child.pid();

  // The threads hold references to these three, so they are declared before the threads and must
  // stay alive until both have ended.
  std::atomic<bool> stop_readers{false};
  PipeRead out_read, err_read;
  // Each pipe has its own reader: with a single one, a child filling the other pipe could block
  // for good.
  auto out_thread =
      core::spawn_joined("pdf-out-reader", [fd = std::move(child.stdout_pipe), &stop_readers, &out_read]() mutable {
        // Nothing of stdout is kept; only its size is reported.
        read_pipe_until_stopped(std::move(fd), 0, stop_readers, out_read);
      });
  auto err_thread =
      core::spawn_joined("pdf-err-reader", [fd = std::move(child.stderr_pipe), &stop_readers, &err_read]() mutable {
        read_pipe_until_stopped(std::move(fd), kStderrKeepBytes, stop_readers, err_read);
      });
  // With one reader missing the run cannot go on, so the child is killed and the reader that did
  // start is told to stop.
  if (!out_thread || !err_thread) {
    const Error& refused = !out_thread ? out_thread.error() : err_thread.error();
    platform::kill_child_tree(child);
    stop_readers.store(true);
    return fail("failed to launch: " + refused.message);
  }

  PrintRunOutcome outcome;
  Clock::time_point start = Clock::now();
  Clock::time_point deadline = start + limit;
  while (true) {
    // Checked before the exit, so a cancel wins when both have happened since the last round.
    if (cancel.load(std::memory_order_relaxed)) {
      platform::kill_child_tree(child);
      outcome.cancelled = true;
      break;
    }
    // Checked before the deadline, so a child that has already ended counts as finished even if
    // the limit has just passed. The code stays empty when the status carries none.
    if (std::optional<platform::ExitStatus> st = child.try_wait()) {
      if (auto code = st->exit_code()) outcome.exit_code = std::int32_t(*code);
      break;
    }
    Clock::time_point now = Clock::now();
    if (now > deadline) {
      platform::kill_child_tree(child);
      outcome.timed_out = true;
      break;
    }
    // Wake at the limit itself rather than up to one interval after it.
    auto nap = std::min<Clock::duration>(kPdfPollInterval, deadline - now + std::chrono::milliseconds(1));
    std::this_thread::sleep_for(nap);
  }
  (void)child.wait();  // only reaps: an exit seen above has its code, a killed child's is not wanted
  // Whatever the child left behind in its group (a helper holding the pipes) goes too. A
  // killed tree was already seen dead; after a normal exit the helpers get a moment to die
  // (their reaping is their new parent's).
  (void)platform::kill_group(group);
  if (!outcome.timed_out && !outcome.cancelled) {
    // The wait is bounded by kReaderGrace, so a helper that will not die delays the result but
    // cannot hang it.
    for (Clock::time_point until = Clock::now() + kReaderGrace; Clock::now() < until;) {
      if (!group_has_live_member(group)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // The later of the two times counts. With a limit of 60 s and an exit after 2 s, a stray process
  // holding a pipe can keep the readers until 60 s; after a kill at the limit they get the grace
  // time.
  Clock::time_point stop_at = std::max(deadline, Clock::now() + kReaderGrace);
  auto stopper = core::spawn_joined("pdf-stopper", [&] {
    while (Clock::now() < stop_at && !stop_readers.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop_readers.store(true);
  });
  if (!stopper) {
    // Without the stopper a reader held open by a stray helper would never end.
    log::warn("drav::pdf", "pdf-stopper: " + stopper.error().message);
    stop_readers.store(true);
  }
  // Normally both readers end at the pipes' end, long before the stopper acts.
  err_thread->join();
  out_thread->join();
  // Lets the stopper leave its loop at the next check instead of sleeping on until stop_at.
  stop_readers.store(true);
  if (stopper) stopper->join();

  // The byte cap may have cut a character in half, hence the lossy conversion.
  outcome.stderr_text = core::from_utf8_lossy(err_read.kept);
  outcome.stdout_bytes = out_read.total;
  return outcome;
}

// Only composes a path and creates nothing. The name joins the process id and the nanoseconds
// within the current second in hex: process 4242 at 255 ns gives "drav-pdf-4242-ff".
std::filesystem::path pdf_scratch_dir(const std::optional<std::string>& snap_name) {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  std::uint64_t nanos = 0;
  if (now.count() > 0) {
    nanos = std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() % 1'000'000'000);
  }
  std::string name = "drav-pdf-" + std::to_string(platform::process_id()) + "-" + hex_lower(nanos);
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  // A snap browser needs the folder in the home instead, below snap, the package name and common;
  // without HOME the temp folder takes the home's place.
  if (!snap_name) return temp / name;
  const char* home = std::getenv("HOME");
  std::filesystem::path root = home ? std::filesystem::path(home) : temp;
  return root / "snap" / *snap_name / "common" / name;
}

Result<std::filesystem::path> make_pdf_scratch_dir(const std::optional<std::string>& snap_name) {
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path dir = pdf_scratch_dir(snap_name);
    std::error_code ec;
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) return fail("scratch dir: " + ec.message());
    // Unlike create_directories, mkdir fails when the folder exists, so success means that this
    // call made it, open to the owner only. The parents are made beforehand, as mkdir creates one
    // level.
    if (::mkdir(dir.c_str(), 0700) == 0) return dir;
    // Saved at once, since a later call may change errno.
    const int err = errno;
    // Another folder of that name: a fresh clock reading names another.
    if (err != EEXIST || attempt >= 16) return fail(std::string("scratch dir: ") + std::strerror(err));
  }
}

std::string file_url_for_path(const std::filesystem::path& path) {
  std::string text = core::from_utf8_lossy(path.string());
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  std::string prefix = "file://";
  std::string_view rest = text;
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.size() >= 2 && text[1] == ':' && is_letter(text[0])) {
    // The drive's colon goes into the prefix because the loop below would turn it into %3A.
    prefix = std::string("file:///") + text[0] + ":";
    rest = std::string_view(text).substr(2);
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = prefix;
  // Works on unsigned bytes, as a negative char would give a wrong index into kHex. A character of
  // several bytes becomes several escapes: é gives %C3%A9.
  for (unsigned char c : rest) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '.' || c == '/' || c == '_' || c == '~';
    if (keep) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A rename cannot cross file systems, which is likely between a temp folder and the target, so a
// copy that overwrites the target follows. Failing to delete the source afterwards is ignored,
// since the PDF has already arrived.
Status move_pdf_into_place(const std::filesystem::path& from,
                           const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  if (!ec) return {};
  ec.clear();
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return fail("could not move the PDF into place: " + ec.message());
  std::filesystem::remove(from, ec);
  return {};
}

// Keeps the end of the text, counted in characters so that none is split. A cut text is one
// character longer than the limit because of the leading ellipsis.
std::string stderr_tail(std::string_view text) {
  std::string_view t = core::trim(text);
  if (core::char_count(t) <= kStderrTailChars) return std::string(t);
  return "\u2026" + std::string(core::tail_chars(t, kStderrTailChars));
}

// Replaces each listed character one for one, so the length stays the same: "a/b: c?.pdf" becomes
// "a-b- c-.pdf".
std::string safe_file_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    switch (c) {
      case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|': c = '-'; break;
      default: break;
    }
  }
  return out;
}

}  // namespace drav::relay
