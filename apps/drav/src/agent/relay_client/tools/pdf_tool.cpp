#include "agent/relay_client/tools/builtin_tools.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstring>
#include <thread>

#include "agent/relay_client/pdf/pdf.h"
#include "agent/relay_client/guards/readonly.h"
#include "agent/relay_client/guards/tool_path.h"
#include "drav/core/log.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::relay {
namespace fs = std::filesystem;
namespace ev = agent::event;

namespace {

// The real location of a path whose tail may not exist yet: its nearest existing ancestor
// with links resolved, the rest appended.
fs::path real_target(const fs::path& normalized) {
  fs::path cur = normalized;
  std::vector<fs::path> rest;
  while (true) {
    if (auto c = canonical_plain(cur)) {
      fs::path r = *c;
      for (auto it = rest.rbegin(); it != rest.rend(); ++it) r /= *it;
      return r;
    }
    const fs::path parent = cur.parent_path();
    if (cur.filename().empty() || parent == cur || parent.empty()) return normalized;
    rest.push_back(cur.filename());
    cur = parent;
  }
}

}  // namespace

std::optional<std::string> check_pdf_extension(const fs::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (ext == ".pdf") return std::nullopt;
  return "<create_pdf refused: " + shown_path(path.native()) +
         " does not end in .pdf. A PDF saved under another file type would open in that type's program, so the tool "
         "writes only .pdf files \xE2\x80\x94 pass e.g. output_path=\"report.pdf\".>";
}

std::optional<std::string> create_pdf_refusal(std::string_view content, const fs::path& path, const fs::path& project) {
  // A joined path may still climb out through ".." or a link, so both sides are compared as
  // they really are.
  const fs::path target = real_target(lexical_normalize(path));
  const fs::path base = lexical_normalize(project);
  const bool inside = path_lies_under(target, base) ||
                      [&] {
                        auto c = canonical_plain(project);
                        return c && path_lies_under(target, *c);
                      }();
  if (!inside)
    return "<create_pdf refused: " + shown_path(path.native()) + " is outside the project (" + project.string() +
           "). A PDF is written inside the project, e.g. output_path=\"report.pdf\". If there is nothing to render, "
           "make no call.>";
  const std::size_t n = core::char_count(core::trim(content));
  if (n <= 19)
    return "<create_pdf refused: content is " + std::to_string(n) +
           " characters \xE2\x80\x94 nothing to render. Pass the document's Markdown, or make no call at all; a "
           "placeholder call is not progress.>";
  return std::nullopt;
}

std::string tool_create_pdf(ToolRunState& state, const ToolArgs& args, std::uint8_t& outcome) {
  if (state.ctx.remote)
    return "<error: create_pdf runs locally only; it is not available for remote (SSH) sessions>";
  const std::string content = text_arg(args, "content");
  std::optional<std::string> out_arg;
  if (args.is_object())
    for (const char* key : {"output_path", "path", "file", "filename", "out"})
      if (auto it = args.find(key); it != args.end() && it->is_string()) {
        out_arg = it->get<std::string>();
        break;
      }
  const std::string title = text_arg(args, "title", "Document");
  if (!out_arg) {
    end_tool_card(outcome, state.sender, kOutcomeDenied);
    return "<create_pdf: no output path given. Pass output_path, e.g. output_path=\"summary.pdf\". If you are unsure "
           "of this tool's schema, call tool_search rather than guessing.>";
  }
  // A name the kernel refuses outright could never be written: answered before it is split.
  if (too_long_to_open(*out_arg, state.ctx.cwd)) {
    end_tool_card(outcome, state.sender, kOutcomeFailed);
    return "<error creating PDF: " + shown_path(*out_arg) + ": " + std::strerror(ENAMETOOLONG) + ">";
  }
  const fs::path resolved = fs::path(*out_arg).is_absolute() ? fs::path(*out_arg) : state.ctx.cwd / *out_arg;
  std::optional<std::string> refusal = check_pdf_extension(resolved);
  if (!refusal && hardened(state.ctx)) refusal = create_pdf_refusal(content, resolved, state.ctx.cwd);
  if (refusal) {
    end_tool_card(outcome, state.sender, kOutcomeDenied);
    return *refusal;
  }
  open_tool_card(state.sender, "Create PDF", *out_arg);

  // The maker watches a plain flag; the turn's stop cell is copied into it while it runs.
  std::atomic<bool> cancel{agent::flag_set(state.ctx.cancelled)};
  std::atomic<bool> done{false};
  auto watch = core::spawn_joined("pdf-cancel", [&] {
    while (!done.load()) {
      if (agent::flag_set(state.ctx.cancelled)) cancel = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  // Without the watcher the PDF is still made; only a stop while it runs goes unseen.
  if (!watch) log::warn("drav::pdf", "pdf-cancel: " + watch.error().message);
  auto made = create_pdf(content, title, state.ctx.cwd, resolved, cancel);
  done = true;
  if (watch) watch->join();
  if (!made) {
    // A conversion that did not happen is an error, not a refusal.
    end_tool_card(outcome, state.sender, kOutcomeFailed);
    return "<error creating PDF: " + made.error().message + ">";
  }
  agent::post_event(state.sender, ev::PdfCreated{agent::chat::Pdf{resolved.string(), *made, content, title}});
  end_tool_card(outcome, state.sender, kOutcomeOk);
  return "<created PDF at " + *out_arg + " via " + *made + ">";
}

}  // namespace drav::relay
