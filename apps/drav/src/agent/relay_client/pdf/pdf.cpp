/*
 * Turns Markdown into a PDF by trying makers one after another until one delivers, and returns
 * that maker's name, or one text joining the failures. The HTML page is built once and shared by
 * the external makers, while the built-in engine starts from the Markdown itself. An external run
 * prints into a fresh scratch folder and is judged by its outcome and the file's first bytes; only
 * then does its PDF move to the output path. The cancel flag is checked before each maker and
 * handed to the page build and the external runs.
 */
#include "agent/relay_client/pdf/pdf.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "agent/relay_client/pdf/pdf_html.h"
#include "agent/relay_client/pdf/pdf_markup.h"
#include "drav/core/atomic_file.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::relay {

namespace {

// Holds references only, apart from the limit, so it must not outlive the locals of
// create_pdf_with that it points at.
struct AttemptContext {
  const std::optional<std::string>& page;
  const std::string& page_failure;  // why there is no page
  const PdfConverters& found;
  const std::atomic<bool>& cancel;
  std::chrono::milliseconds limit;
  const std::filesystem::path& output;
};

// Whole seconds print without a fraction: 2000 ms gives "2". Otherwise to_string's six decimals
// lose their trailing zeros, so 1500 ms goes from "1.500000" to "1.5".
std::string seconds_text(std::chrono::milliseconds limit) {
  auto ms = limit.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000);
  std::string s = std::to_string(double(ms) / 1000.0);
  while (!s.empty() && s.back() == '0') s.pop_back();
  return s;
}

// A run that recorded no exit code reads "exit=None", one that ended with 1 reads "exit=Some(1)";
// the trimmed end of its stderr follows.
std::string exit_text(const PrintRunOutcome& run) {
  std::string code = run.exit_code ? "Some(" + std::to_string(*run.exit_code) + ")" : "None";
  return "exit=" + code + ": " + stderr_tail(run.stderr_text);
}

// An exit code of 0 does not prove that a document was written, so the signature is checked too. A
// missing file, or one shorter than five bytes, counts as no PDF.
bool looks_like_pdf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  char head[5] = {};
  in.read(head, 5);
  return in.gcount() == 5 && std::string_view(head, 5) == "%PDF-";
}

// Only a run that failed by itself qualifies; a second try after a timeout or a cancel would just
// spend more time. The needles are matched with their exact case against the stderr text that was
// kept.
bool wants_sandbox_retry(const PrintRunOutcome& run) {
  if (run.timed_out || run.cancelled || run.exit_code == 0) return false;
  for (std::string_view needle :
       {"userns", "SUID sandbox", "zygote", "Failed to move to new namespace", "Operation not permitted"}) {
    if (run.stderr_text.find(needle) != std::string::npos) return true;
  }
  return false;
}

// The judged end of one run: success, or the attempt's text.
Status judge(const PrintRunOutcome& run, const std::filesystem::path& out_pdf,
             const AttemptContext& ctx) {
  // Cancel and timeout come first because such a run has no exit code and would otherwise be
  // reported as "exit=None".
  if (run.cancelled) return fail("cancelled");
  if (run.timed_out) return fail("timed out after " + seconds_text(ctx.limit) + "s (killed)");
  // Exit 0 without a usable file falls through to the failure below and reads "exit=Some(0): ...".
  if (run.exit_code == 0 && looks_like_pdf(out_pdf)) return move_pdf_into_place(out_pdf, ctx.output);
  return fail(exit_text(run));
}

bool write_page(const std::filesystem::path& file, const std::string& page, std::string& error) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) {
    // EIO stands in when errno is 0, so the text never reports success for a failed open.
    error = io_error_text(errno ? errno : EIO);
    return false;
  }
  out.write(page.data(), std::streamsize(page.size()));
  // Closing flushes the stream's buffer, so an error such as a full disk may show only here; the
  // state is therefore tested after the close.
  out.close();
  if (!out) {
    error = io_error_text(errno ? errno : EIO);
    return false;
  }
  return true;
}

// Runs one installed maker in its own scratch folder. Every failure comes back as text for the
// caller's list, so the next maker can still be tried.
Status external_attempt(PdfBackend backend, const std::filesystem::path& exe,
                        const AttemptContext& ctx) {
  // With no page there is nothing to print, and the maker fails with the page build's reason
  // before any folder or process is made.
  if (!ctx.page) return fail(ctx.page_failure);
  bool browser = backend == PdfBackend::Chrome || backend == PdfBackend::Brave;
  auto made = make_pdf_scratch_dir(browser ? ctx.found.snap_name : std::nullopt);
  if (!made) return std::unexpected(made.error());
  std::filesystem::path scratch = std::move(*made);
  // Deletes the folder on every way out, early failures included. It lives until judge has
  // returned, so a good PDF has already left the folder by then.
  struct Cleanup {
    std::filesystem::path dir;
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  } cleanup{scratch};

  std::filesystem::path page_file = scratch / "doc.html";
  std::filesystem::path out_pdf = scratch / "out.pdf";
  std::string error;
  if (!write_page(page_file, *ctx.page, error)) return fail("stage html: " + error);

  if (browser) {
    PrintJob job{exe, scratch, out_pdf, page_file, &ctx.cancel};
    PrintRunResult run = run_headless_print(job, {}, ctx.limit);
    if (!run) return std::unexpected(run.error());
    if (run->cancelled) return fail("cancelled");
    if (wants_sandbox_retry(*run)) {
      // The second run gets the full limit again, so one browser attempt can last about twice the
      // limit. Its outcome replaces that of the first run.
      run = run_headless_print(job, {"--no-sandbox"}, ctx.limit);
      if (!run) return std::unexpected(run.error());
    }
    return judge(*run, out_pdf, ctx);
  }
  platform::Command cmd = pdf_maker_command(exe);
  // Both converters take the input file first and the output file second.
  cmd.arg(page_file.string()).arg(out_pdf.string());
  // Debian's wkhtmltopdf needs a display unless Qt is told to draw off screen.
  if (backend == PdfBackend::Wkhtmltopdf && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    cmd.env("QT_QPA_PLATFORM", "offscreen");
  }
  PrintRunResult run = run_with_timeout(std::move(cmd), ctx.limit, ctx.cancel);
  if (!run) return std::unexpected(run.error());
  return judge(*run, out_pdf, ctx);
}

// Needs neither an HTML page nor a child process, which is why it can still succeed when no maker
// is installed or the page build ran out of time.
Status builtin_attempt(std::string_view content, std::string_view title,
                       const std::filesystem::path& base, const std::filesystem::path& output) {
  TypesetMarkup markup = markdown_to_typeset_markup(content, title, base);
  auto pdf = compile_markup_pdf(markup.markup, markup.images);
  if (!pdf) return std::unexpected(pdf.error());
  // Through a temporary beside the target, so a failed write leaves no partial PDF.
  core::AtomicWriteOptions options;
  options.reusable_temp = true;  // one temporary per target: a killed run leaves at most one
  core::WriteResult written = core::replace_file_atomically(output, *pdf, options);
  if (!written) {
    // An error without a system code is reported as EIO, for the same reason as in write_page.
    int err = written.error().os_code != 0 ? written.error().os_code : EIO;
    return fail("write " + output.string() + ": " + io_error_text(err));
  }
  return {};
}

// The built-in engine has no program file and gives nothing; create_pdf_with handles it before
// asking for a path.
std::optional<std::filesystem::path> maker_path(PdfBackend b, const PdfConverters& found) {
  switch (b) {
    case PdfBackend::Chrome: return found.chrome;
    case PdfBackend::Wkhtmltopdf: return found.wkhtmltopdf;
    case PdfBackend::Weasyprint: return found.weasyprint;
    case PdfBackend::Brave: return found.brave;
    case PdfBackend::Builtin: return std::nullopt;
  }
  return std::nullopt;
}

// The separator goes only between parts, so one part stands alone and an empty list gives an empty
// text.
std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

// These names are both the success result and the accepted spellings of DRAV_PDF_BACKEND. They
// must stay lower case, because the forced value is lowered before it is compared.
std::string_view pdf_backend_name(PdfBackend b) {
  switch (b) {
    case PdfBackend::Chrome: return "chrome";
    case PdfBackend::Wkhtmltopdf: return "wkhtmltopdf";
    case PdfBackend::Weasyprint: return "weasyprint";
    case PdfBackend::Brave: return "brave";
    case PdfBackend::Builtin: return "builtin";
  }
  return "builtin";
}

PdfToolHooks default_pdf_tool_hooks() {
  PdfToolHooks hooks;
  hooks.discover = [] { return find_pdf_converters(); };
  hooks.forced_backend = []() -> std::optional<std::string> {
    const char* v = std::getenv("DRAV_PDF_BACKEND");
    // A value that is not valid UTF-8 counts as unset, so the automatic order applies.
    if (!v || !core::is_valid_utf8(v)) return std::nullopt;
    return std::string(v);
  };
  return hooks;
}

// The built-in engine is always added last, so the list is never empty and a failed external maker
// still has a successor.
std::vector<PdfBackend> automatic_pdf_order(const PdfConverters& found) {
  std::vector<PdfBackend> order;
  if (found.chrome) order.push_back(PdfBackend::Chrome);
  if (found.wkhtmltopdf) order.push_back(PdfBackend::Wkhtmltopdf);
  if (found.weasyprint) order.push_back(PdfBackend::Weasyprint);
  if (found.brave) order.push_back(PdfBackend::Brave);
  order.push_back(PdfBackend::Builtin);
  return order;
}

Result<std::string> create_pdf_with(std::string_view content, std::string_view title,
                                    const std::filesystem::path& base_folder,
                                    const std::filesystem::path& output_path,
                                    const std::atomic<bool>& cancel, const PdfToolHooks& hooks) {
  // An error here is ignored on purpose of flow: if the folder is still missing, the maker's own
  // write or move fails and names the cause.
  if (output_path.has_parent_path()) {
    std::error_code ignored;
    std::filesystem::create_directories(output_path.parent_path(), ignored);
  }
  PdfConverters found = hooks.discover ? hooks.discover() : find_pdf_converters();
  std::vector<PdfBackend> order = automatic_pdf_order(found);

  if (std::optional<std::string> forced = hooks.forced_backend ? hooks.forced_backend() : std::nullopt) {
    std::string trimmed(core::trim(*forced));
    // A blank value means no choice. " Chrome " is trimmed and lowered to "chrome", then matched
    // against the backend names.
    if (!trimmed.empty()) {
      std::string lower = trimmed;
      for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      }
      std::optional<PdfBackend> match;
      for (PdfBackend b : {PdfBackend::Chrome, PdfBackend::Wkhtmltopdf, PdfBackend::Weasyprint, PdfBackend::Brave,
                           PdfBackend::Builtin}) {
        if (pdf_backend_name(b) == lower) match = b;
      }
      // An unknown name ends the call instead of falling back, so a typing error does not quietly
      // pick another maker.
      if (!match) {
        return fail("DRAV_PDF_BACKEND=" + lower +
                    " is not a backend (use chrome|wkhtmltopdf|weasyprint|brave|builtin)");
      }
      // The order lists only makers that were found, so absence from it means not installed. The
      // built-in engine always passes.
      if (std::find(order.begin(), order.end(), *match) == order.end()) {
        return fail("DRAV_PDF_BACKEND=" + trimmed +
                    " was forced but that renderer was not discovered on this machine");
      }
      // A forced maker stands alone: if it fails, nothing else is tried.
      order = {*match};
    }
  }

  // The page build can take as long as a maker's run, so it stops as a run does. The built-in
  // maker lays out the Markdown itself: when it is the only one, no page is built (colouring a
  // long listing for a page nobody prints costs as much as the document itself).
  PageBuildEnd page_end = PageBuildEnd::Built;
  std::optional<std::string> page;
  if (std::any_of(order.begin(), order.end(), [](PdfBackend b) { return b != PdfBackend::Builtin; })) {
    page = markdown_to_html_within(content, title, base_folder, PageBuildStop{&cancel, hooks.run_limit}, page_end);
    // Only a cancel ends the call here. After a timeout the loop still runs: the external makers
    // fail with page_failure and the built-in engine gets its turn.
    if (page_end == PageBuildEnd::Cancelled) return fail("cancelled");
  }
  const std::string page_failure =
      page_end == PageBuildEnd::TimedOut ? "page build timed out after " + seconds_text(hooks.run_limit) + "s" : "";
  AttemptContext ctx{page, page_failure, found, cancel, hooks.run_limit, output_path};
  std::vector<std::string> failures;
  for (PdfBackend b : order) {
    // A run stopped by the flag counts as that maker's failure; this check before the next maker
    // then ends the call with the plain text.
    if (cancel.load(std::memory_order_relaxed)) return fail("cancelled");
    if (b == PdfBackend::Builtin) {
      auto done = builtin_attempt(content, title, base_folder, output_path);
      if (done) return std::string(pdf_backend_name(b));
      failures.push_back("builtin (" + std::string(kTypesetEngineName) + "): " + done.error().message);
      continue;
    }
    // The dereference holds because automatic_pdf_order lists an external maker only when its path
    // is set, and a forced one must be in that list.
    std::filesystem::path exe = *maker_path(b, found);
    auto done = external_attempt(b, exe, ctx);
    if (done) return std::string(pdf_backend_name(b));
    failures.push_back(std::string(pdf_backend_name(b)) + " (" + exe.string() + "): " + done.error().message);
  }
  // Reads like "all PDF backends failed — chrome (/usr/bin/chromium): exit=Some(1): ... | builtin
  // (...): ... | probed: ...", so the reader sees what was tried and what was never found.
  return fail("all PDF backends failed \u2014 " + join(failures, " | ") +
              " | probed: " + join(found.probed, "; "));
}

Result<std::string> create_pdf(std::string_view content, std::string_view title,
                               const std::filesystem::path& base_folder,
                               const std::filesystem::path& output_path,
                               const std::atomic<bool>& cancel) {
  return create_pdf_with(content, title, base_folder, output_path, cancel, default_pdf_tool_hooks());
}

}  // namespace drav::relay
