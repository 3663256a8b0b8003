#include "review/services.h"

#include <unistd.h>

#include <chrono>
#include <system_error>

#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/repaint.h"
#include "lsp/client.h"
#include "review/highlight.h"
#include "review/lang.h"

namespace drav::review {
namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

const json::Value* member(const json::Value& v, const char* key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

std::optional<std::string> string_member(const json::Value& v, const char* key) {
  const json::Value* m = member(v, key);
  if (!m || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

std::optional<std::uint64_t> start_line(const json::Value* range) {
  if (!range) return std::nullopt;
  const json::Value* start = member(*range, "start");
  const json::Value* line = start ? member(*start, "line") : nullptr;
  if (!line) return std::nullopt;
  if (line->is_number_unsigned()) return line->get<std::uint64_t>();
  if (line->is_number_integer() && line->get<std::int64_t>() >= 0) return line->get<std::uint64_t>();
  return std::nullopt;
}

std::optional<std::string> read_text_lossy(const fs::path& path) {
  auto bytes = core::read_whole_file(path, kEditorMaxBytes);
  if (!bytes) return std::nullopt;
  return core::from_utf8_lossy(*bytes);
}

void send_did_open(ReviewPanel& panel, const fs::path& path, const std::string& text) {
  lsp::lsp_notify(*panel.lsp, "textDocument/didOpen",
                  json::Value{{"textDocument",
                               {{"languageId", language_id_for_path(path)},
                                {"text", text},
                                {"uri", lsp::file_uri_from_path(path)},
                                {"version", 0}}}});
  panel.opened_documents[path] = OpenedDocument{0, text};
}

void send_did_change(ReviewPanel& panel, ReviewEditor& e) {
  ++e.version;
  lsp::lsp_notify(*panel.lsp, "textDocument/didChange",
                  json::Value{{"contentChanges", json::Value::array({json::Value{{"text", e.text}}})},
                              {"textDocument", {{"uri", lsp::file_uri_from_path(e.path)}, {"version", e.version}}}});
  panel.opened_documents[e.path] = OpenedDocument{e.version, e.text};
}

bool elapsed_at_least(const core::Clock& clock, std::chrono::steady_clock::time_point since, long ms) {
  return std::chrono::duration_cast<milliseconds>(clock.steady_now() - since).count() >= ms;
}

// An answer that can no longer come (the reader has ended, or the client is gone) settles as
// an empty one, so nothing keeps polling for it.
std::optional<json::Value> take_or_settle(ReviewPanel& panel, std::int64_t id, bool& settled) {
  settled = false;
  if (!panel.lsp) {
    settled = true;
    return std::nullopt;
  }
  if (auto r = panel.lsp->take_response(id)) return r;
  if (panel.lsp->reader_ended()) {
    // The reader may have stored it just before it ended.
    if (auto r = panel.lsp->take_response(id)) return r;
    settled = true;
  }
  return std::nullopt;
}

// A definition target: the editor's own file only moves to the line; another file replaces
// the buffer unless it holds unsaved edits, which wait for the user instead.
void open_definition(ReviewPanel& panel, const fs::path& path, std::uint64_t line, const core::Clock& clock) {
  if (panel.editor) {
    std::error_code ec;
    const bool same = panel.editor->path == path || fs::equivalent(panel.editor->path, path, ec);
    if (same) {
      panel.editor->goto_line = line;
      return;
    }
  }
  (void)panel.request_open(path, line, clock);
}

bool same_errors(const std::vector<ErrorPair>& have, const std::vector<lsp::LspDiagnostic>& diags) {
  std::size_t n = 0;
  for (const auto& d : diags) {
    if (d.severity != 1) continue;
    if (n >= 20) break;
    if (n >= have.size() || have[n].first != d.line || have[n].second != d.message) return false;
    ++n;
  }
  return n == have.size();
}

// The editor's errors from the server's diagnostics for its file, rebuilt only on a change so
// that an idle frame allocates nothing.
void apply_diagnostics(ReviewPanel& panel) {
  ReviewEditor& e = *panel.editor;
  auto& shared = panel.lsp->shared();
  std::lock_guard lock(shared.diagnostics_lock);
  auto it = shared.diagnostics_by_file.find(e.path);
  static const std::vector<lsp::LspDiagnostic> kNone;
  const auto& diags = it == shared.diagnostics_by_file.end() ? kNone : it->second;
  if (same_errors(e.errors, diags)) return;
  e.errors.clear();
  for (const auto& d : diags) {
    if (d.severity != 1) continue;
    if (e.errors.size() >= 20) break;
    e.errors.emplace_back(d.line, d.message);
  }
}

}  // namespace

void start_grep_hover(ReviewPanel& panel, const std::string& key, const std::string& word) {
  auto [tx, rx] = core::make_channel<std::optional<HoverEntry>>(1);
  if (!core::spawn_named("drav-grep-hover", [tx = std::move(tx), root = panel.root, word]() mutable {
        grep_hover_worker(std::move(tx), std::move(root), std::move(word));
      })) {
    panel.hover_cache[key] = std::nullopt;  // no search can run: nothing found
    return;
  }
  panel.grep_hover_job = GrepHoverJob{key, std::move(rx)};
}


const char* language_id_for_path(const fs::path& path) {
  static constexpr std::pair<std::string_view, const char*> kIds[] = {
      {"rs", "rust"},        {"py", "python"},     {"js", "javascript"},       {"mjs", "javascript"},
      {"cjs", "javascript"}, {"jsx", "javascriptreact"}, {"ts", "typescript"}, {"mts", "typescript"},
      {"tsx", "typescriptreact"}, {"c", "c"},      {"h", "c"},                 {"cc", "cpp"},
      {"cpp", "cpp"},        {"hpp", "cpp"},       {"go", "go"},               {"md", "markdown"},
      {"json", "json"},      {"toml", "toml"}};
  const std::string ext = path.extension().string();
  if (ext.size() <= 1) return "plaintext";
  const std::string_view e = std::string_view(ext).substr(1);
  for (const auto& [name, id] : kIds)
    if (name == e) return id;
  return "plaintext";
}

void lsp_did_open(ReviewPanel& panel, const fs::path& path) {
  if (!panel.lsp || panel.opened_documents.contains(path)) return;
  auto text = read_text_lossy(path);
  if (!text) return;
  send_did_open(panel, path, *text);
}

void continue_document_version(ReviewPanel& panel, const core::Clock& clock) {
  if (!panel.editor || !panel.lsp) return;
  ReviewEditor& e = *panel.editor;
  auto it = panel.opened_documents.find(e.path);
  if (it == panel.opened_documents.end()) {
    send_did_open(panel, e.path, e.text);
    return;
  }
  e.version = it->second.version;
  if (it->second.text != e.text) {
    send_did_change(panel, e);
    e.last_edit = clock.steady_now();
  }
}

std::optional<std::string> hover_text_of(const json::Value& response) {
  const json::Value* result = member(response, "result");
  const json::Value* contents = result ? member(*result, "contents") : nullptr;
  if (!contents) return std::nullopt;
  std::string text;
  if (contents->is_array()) {
    bool first = true;
    for (const auto& el : *contents) {
      std::optional<std::string> t;
      if (el.is_string()) t = el.get<std::string>();
      else t = string_member(el, "value");
      if (!t) continue;
      if (!first) text += '\n';
      text += *t;
      first = false;
    }
  } else if (contents->is_string()) {
    text = contents->get<std::string>();
  } else if (auto v = string_member(*contents, "value")) {
    text = *v;
  } else {
    return std::nullopt;
  }
  std::string kept;
  std::size_t lines = 0, pos = 0;
  for (bool more = true; more && lines < 8;) {
    std::size_t nl = text.find('\n', pos);
    more = nl != std::string::npos;
    if (!more) nl = text.size();
    std::string_view line(text.data() + pos, nl - pos);
    pos = nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view t = core::trim(line);
    if (t.starts_with("```") || t == "---") continue;
    if (lines++) kept += '\n';
    kept += line;
  }
  std::string out(core::trim(kept));
  if (out.size() > 500) out = std::string(core::truncate_bytes(out, 500)) + "\u2026";
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::pair<fs::path, std::uint64_t>> definition_location_of(const json::Value& response) {
  const json::Value* result = member(response, "result");
  if (!result) return std::nullopt;
  if (result->is_array()) {
    if (result->empty()) return std::nullopt;
    result = &(*result)[0];
  }
  auto uri = string_member(*result, "uri");
  if (!uri && !member(*result, "uri")) uri = string_member(*result, "targetUri");
  if (!uri) return std::nullopt;
  const json::Value* range = member(*result, "range");
  if (!range) range = member(*result, "targetSelectionRange");
  if (!range) range = member(*result, "targetRange");
  const auto line = start_line(range);
  if (!line) return std::nullopt;
  auto path = lsp::path_from_file_uri(*uri);
  if (!path) return std::nullopt;
  return std::pair{std::move(*path), *line};
}

std::vector<std::string> completion_texts_of(const json::Value& response) {
  std::vector<std::string> out;
  const json::Value* result = member(response, "result");
  if (!result) return out;
  const json::Value* items = result->is_array() ? result : member(*result, "items");
  if (!items || !items->is_array()) return out;
  for (const auto& item : *items) {
    std::optional<std::string> text;
    if (auto t = string_member(item, "insertText"); t && !t->empty()) text = t;
    else if (const json::Value* edit = member(item, "textEdit"); edit && string_member(*edit, "newText") &&
                                                                  !string_member(*edit, "newText")->empty())
      text = string_member(*edit, "newText");
    else if (auto l = string_member(item, "label")) text = l;
    else if (const json::Value* label = member(item, "label"); label && label->is_object())
      text = string_member(*label, "label");
    if (!text || text->empty() || text->find('$') != std::string::npos) continue;
    if (std::find(out.begin(), out.end(), *text) != out.end()) continue;
    out.push_back(std::move(*text));
    if (out.size() >= 40) break;
  }
  return out;
}

void pump_lsp(ReviewPanel& panel, const core::Clock& clock) {
  // The editor's read and save on their workers.
  if (panel.editor_load) {
    if (panel.poll_editor_load(clock)) ui::request_repaint_after(milliseconds(0));
    else ui::request_repaint_after(milliseconds(50));
  }
  if (panel.editor && panel.editor->save_rx) {
    if (panel.poll_editor_save()) ui::request_repaint_after(milliseconds(0));
    else ui::request_repaint_after(milliseconds(50));
  }
  // 1. The change list.
  if (panel.refresh_rx) {
    if (panel.poll_refresh()) ui::request_repaint_after(milliseconds(0));
    else ui::request_repaint_after(milliseconds(100));
  }
  // The diff rows' colours.
  if (poll_diff_colours(panel)) ui::request_repaint_after(milliseconds(0));
  else if (panel.colours_rx) ui::request_repaint_after(milliseconds(50));
  // The commit or discard worker.
  if (panel.git_rx) {
    if (panel.poll_git_action()) ui::request_repaint_after(milliseconds(0));
    else ui::request_repaint_after(milliseconds(50));
  }
  // 2. The grep fallback's hover answer.
  if (panel.grep_hover_job) {
    auto got = panel.grep_hover_job->rx.try_recv();
    if (got) {
      panel.hover_cache[panel.grep_hover_job->key] = std::move(*got);
      panel.grep_hover_job.reset();
      ui::request_repaint_after(milliseconds(0));
    }
  }
  // 3. The compiler check.
  if (panel.editor && panel.editor->check_rx) {
    if (auto got = panel.editor->check_rx->try_recv()) {
      panel.editor->errors = std::move(*got);
      panel.editor->checking = false;
      panel.editor->check_rx.reset();
    }
  }
  // 4. Hover.
  if (panel.pending_hover) {
    bool settled = false;
    auto r = take_or_settle(panel, panel.pending_hover->id, settled);
    if (!r && !settled) {
      ui::request_repaint_after(milliseconds(80));
    } else {
      PendingHover h = std::move(*panel.pending_hover);
      panel.pending_hover.reset();
      std::optional<std::string> text = r ? hover_text_of(*r) : std::nullopt;
      if (text) panel.hover_cache[h.key] = HoverEntry{"", std::move(*text), 0};
      else if (!panel.grep_hover_job) start_grep_hover(panel, h.key, h.word);
      ui::request_repaint_after(milliseconds(0));
    }
  }
  // 5. Definition.
  if (panel.pending_definition) {
    bool settled = false;
    auto r = take_or_settle(panel, *panel.pending_definition, settled);
    if (!r && !settled) {
      ui::request_repaint_after(milliseconds(80));
    } else {
      panel.pending_definition.reset();
      if (r)
        if (auto loc = definition_location_of(*r)) open_definition(panel, loc->first, loc->second + 1, clock);
      ui::request_repaint_after(milliseconds(0));
    }
  }
  // 6. The editor's document and its diagnostics.
  if (panel.editor && panel.lsp) {
    ReviewEditor& e = *panel.editor;
    if (e.dirty && elapsed_at_least(clock, e.last_edit, 251)) {
      send_did_change(panel, e);
      e.dirty = false;
    }
    if (e.dirty) ui::request_repaint_after(milliseconds(120));
    apply_diagnostics(panel);
  }
  // 7. Completion answer.
  if (panel.pending_completion) {
    const PendingCompletion& pc = *panel.pending_completion;
    if (panel.editor && (panel.editor->word != pc.word || panel.editor->cursor != pc.cursor)) {
      panel.pending_completion.reset();
    } else {
      bool settled = false;
      auto r = take_or_settle(panel, pc.id, settled);
      if (!r && !settled) {
        ui::request_repaint_after(milliseconds(80));
      } else {
        PendingCompletion done = std::move(*panel.pending_completion);
        panel.pending_completion.reset();
        if (r && panel.editor && panel.editor->word == done.word && panel.editor->cursor == done.cursor) {
          ReviewEditor& e = *panel.editor;
          const auto texts = completion_texts_of(*r);
          if (!texts.empty()) {
            e.completions = merge_completions(texts, word_completions(e.text, e.word), e.word, 8);
            if (!e.completions.empty() && e.completion_selected >= e.completions.size())
              e.completion_selected = e.completions.size() - 1;
          }
        }
        ui::request_repaint_after(milliseconds(0));
      }
    }
  }
  // 8. Completion request.
  if (panel.lsp && panel.lsp->ready() && panel.editor && panel.editor->completion_wanted) {
    ReviewEditor& e = *panel.editor;
    if (core::char_count(e.word) >= 2 && elapsed_at_least(clock, e.last_edit, 175)) {
      e.completion_wanted = false;
      lsp_did_open(panel, e.path);
      const auto id = lsp::lsp_request_completion(*panel.lsp, e.path, e.cursor_line, e.cursor_character);
      panel.pending_completion = PendingCompletion{e.word, id, e.cursor};
    } else {
      ui::request_repaint_after(milliseconds(50));
    }
  }
}

std::optional<LanguageServerChoice> choose_language_server(const fs::path& root) {
  static const LanguageServerChoice kServers[] = {
      {"Cargo.toml", "rust-analyzer", {}, "rust-analyzer"},
      {"package.json", "typescript-language-server", {"--stdio"}, "typescript-language-server"},
      {"pyproject.toml", "pyright-langserver", {"--stdio"}, "pyright"},
      {"requirements.txt", "pyright-langserver", {"--stdio"}, "pyright"},
      {"go.mod", "gopls", {}, "gopls"},
      {"compile_commands.json", "clangd", {}, "clangd"},
      {"Makefile", "clangd", {}, "clangd"}};
  for (const auto& s : kServers) {
    std::error_code ec;
    const auto st = fs::symlink_status(root / s.marker, ec);
    if (!ec && st.type() != fs::file_type::not_found) return s;
  }
  return std::nullopt;
}

json::Value initialize_request(const fs::path& root) {
  json::Value text_document{{"hover", {{"contentFormat", json::Value::array({"plaintext", "markdown"})}}},
                            {"publishDiagnostics", json::Value::object()},
                            {"definition", json::Value::object()},
                            {"completion", {{"completionItem", {{"snippetSupport", false}}}}},
                            {"synchronization", {{"didSave", false}}}};
  return json::Value{{"jsonrpc", "2.0"},
                     {"id", 1},
                     {"method", "initialize"},
                     {"params",
                      {{"processId", static_cast<std::int64_t>(::getpid())},
                       {"rootUri", lsp::file_uri_from_path(root)},
                       {"capabilities", {{"textDocument", std::move(text_document)}}}}}};
}

void start_language_server(ReviewPanel& panel, const std::optional<std::string>& search_path) {
  panel.language_requested = true;
  panel.language_status.reset();
  const auto choice = choose_language_server(panel.root);
  if (!choice) {
    panel.language_status = "No language server is known for this project \u2014 hover docs use grep";
    return;
  }
  auto started = lsp::LspClient::start(lsp::LspStart{choice->program, choice->args, choice->display_name, panel.root,
                                                     initialize_request(panel.root), search_path});
  // Ids start again with a new server: an old request's id could name a new answer.
  panel.pending_hover.reset();
  panel.pending_definition.reset();
  panel.pending_completion.reset();
  panel.opened_documents.clear();
  panel.lsp.reset();
  if (!started) {
    panel.language_status =
        std::string("Couldn't start ") + choice->display_name + " \u2014 install it and make sure it's on PATH";
    return;
  }
  panel.lsp = std::move(*started);
  panel.language_enabled = true;
  if (panel.editor) lsp_did_open(panel, panel.editor->path);
}

}  // namespace drav::review
