#include "app/services/export_redaction.h"

#include <array>
#include <cstdlib>
#include <functional>
#include <unordered_map>

#include "agent/convo/saved_conversation.h"
#include "drav/core/json/value.h"
#include "drav/core/redaction.h"
#include "drav/core/regex.h"
#include "drav/core/utf8.h"

namespace drav::app {

namespace {

std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// Every non-overlapping occurrence of `needle` from `from` on replaced by `with`; the count.
std::size_t replace_from(std::string& text, std::size_t from, std::string_view needle, std::string_view with) {
  std::size_t at = text.find(needle, from);
  if (at == std::string::npos) return 0;
  std::string out;
  out.reserve(text.size());
  out.append(text, 0, at);
  std::size_t count = 0, last = at;
  const std::boyer_moore_horspool_searcher search(needle.begin(), needle.end());
  std::string_view rest(text);
  while (true) {
    out.append(with);
    ++count;
    last = at + needle.size();
    auto hit = std::search(rest.begin() + std::ptrdiff_t(last), rest.end(), search);
    if (hit == rest.end()) break;
    at = std::size_t(hit - rest.begin());
    out.append(rest.substr(last, at - last));
  }
  out.append(rest.substr(last));
  text.swap(out);
  return count;
}

std::size_t replace_all_plain(std::string& text, std::string_view needle, std::string_view with) {
  return needle.empty() ? 0 : replace_from(text, 0, needle, with);
}

void clean(ExportRedaction& r, std::string& s) { s = replace_home_paths(r, s); }
void clean(ExportRedaction& r, core::SharedText& s) {
  if (!s.empty()) s = replace_home_paths(r, s.view());
}

bool is_id_key(std::string_view key) {
  return key == "id" || (key.size() > 3 && key.ends_with("_id"));
}

void clean_value(ExportRedaction& r, json::Value& v) {
  if (v.is_string()) {
    v = replace_home_paths(r, v.get_ref<const std::string&>());
  } else if (v.is_array()) {
    for (auto& e : v) clean_value(r, e);
  } else if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it)
      if (!(it.value().is_string() && is_id_key(it.key()))) clean_value(r, it.value());
  }
}

void clean_card(ExportRedaction& r, std::optional<std::string>& card) {
  if (!card || card->empty()) return;
  auto parsed = json::parse_value(*card);
  if (!parsed) {
    clean(r, *card);
    return;
  }
  const std::uint64_t before = r.replaced + r.masked;
  clean_value(r, *parsed);
  if (r.replaced + r.masked != before) *card = json::write_value_text(*parsed);
}

}  // namespace

ExportRedaction current_user_name(bool mask_secrets, bool replace_paths) {
  ExportRedaction r;
  r.mask_secrets = mask_secrets;
  r.replace_paths = replace_paths;
  std::optional<std::string> home = env_text("HOME");
  if (!home) home = env_text("USERPROFILE");
  if (home) {
    while (!home->empty() && (home->back() == '/' || home->back() == '\\')) home->pop_back();
    if (home->size() >= 2) r.home = std::move(home);
  }
  std::optional<std::string> user = env_text("USER");
  if (!user) user = env_text("USERNAME");
  if (user && core::char_count(*user) >= 4) r.user = std::move(user);
  return r;
}

std::string replace_home_paths(ExportRedaction& r, std::string_view text) {
  std::string out(text);
  if (out.empty() || (!r.mask_secrets && !r.replace_paths)) return out;
  if (r.replace_paths) {
    if (r.home) r.replaced += replace_all_plain(out, *r.home, "~");
    if (r.user) r.replaced += replace_all_plain(out, *r.user, "user");
  }
  if (r.mask_secrets) {
    core::Redacted masked = core::redact_report_text(out, true);
    r.masked += masked.count;
    out = std::move(masked.text);
  }
  return out;
}

void redact_conversation(ExportRedaction& r, agent::SavedConversation& c) {
  using namespace agent;
  clean(r, c.title);
  clean(r, c.cwd);
  for (SavedWorker& w : c.worker_panes) {
    clean(r, w.name);
    clean(r, w.harness);
    clean(r, w.model);
    clean(r, w.task);
    clean(r, w.convo);
  }
  if (c.plan) {
    clean(r, c.plan->title);
    clean(r, c.plan->markdown);
    clean(r, c.plan->prompt);
    clean(r, c.plan->file);
  }
  for (ChatItem& item : c.items) {
    switch (item.kind()) {
      case kUser: clean(r, std::get<kUser>(item)); break;
      case kNotice: clean(r, std::get<kNotice>(item)); break;
      case kImages: break;
      case kAssistant: {
        auto& a = std::get<kAssistant>(item);
        clean(r, a.text);
        clean(r, a.thinking);
        break;
      }
      case kTasks:
        for (TaskEntry& t : std::get<kTasks>(item).items) clean(r, t.text);
        break;
      case kTool: {
        auto& t = std::get<kTool>(item);
        clean(r, t.title);
        clean(r, t.detail);
        clean(r, t.output);
        clean_card(r, t.card);
        break;
      }
      case kShell: {
        auto& s = std::get<kShell>(item);
        clean(r, s.command);
        clean(r, s.output);
        break;
      }
      case kQuestion: {
        auto& q = std::get<kQuestion>(item);
        clean(r, q.question);
        for (std::string& o : q.options) clean(r, o);
        if (q.answer) clean(r, *q.answer);
        if (q.abandoned) clean(r, *q.abandoned);
        break;
      }
      case kApproval: {
        auto& a = std::get<kApproval>(item);
        clean(r, a.command);
        clean(r, a.kind);
        if (a.abandoned) clean(r, *a.abandoned);
        break;
      }
      case kDiff: {
        auto& d = std::get<kDiff>(item);
        clean(r, d.path);
        for (DiffLine& l : d.lines) clean(r, l.text);
        break;
      }
      case kPdf: {
        auto& p = std::get<kPdf>(item);
        clean(r, p.path);
        clean(r, p.markdown);
        clean(r, p.title);
        break;
      }
      case kAudio: clean(r, std::get<kAudio>(item).path); break;
      case kWorkerNote: {
        auto& w = std::get<kWorkerNote>(item);
        clean(r, w.name);
        clean(r, w.detail);
        break;
      }
      case kSummary: clean(r, std::get<kSummary>(item).text); break;
      default: break;
    }
  }
}

namespace {

// The key formats in the order they are tried; classes are spelt out in ASCII.
const std::array<core::Regex, 13>& key_formats() {
  static const std::array<core::Regex, 13> formats = {
      core::Regex::must(R"(sk-[A-Za-z0-9_\-]{16,})"),
      core::Regex::must(R"(sk_live_[A-Za-z0-9]+)"),
      core::Regex::must(R"(sk_test_[A-Za-z0-9]+)"),
      core::Regex::must(R"(whsec_[A-Za-z0-9]{16,})"),
      core::Regex::must(R"(AIza[0-9A-Za-z_\-]{20,})"),
      core::Regex::must(R"(gsk_[A-Za-z0-9]{20,})"),
      core::Regex::must(R"(tvly-[A-Za-z0-9_\-]{16,})"),
      core::Regex::must(R"(xai-[A-Za-z0-9]{20,})"),
      core::Regex::must(R"(GOCSPX-[A-Za-z0-9_\-]{10,})"),
      core::Regex::must(R"(AKIA[A-Z0-9]{16})"),
      core::Regex::must(R"([0-9]{9,10}:AA[A-Za-z0-9_\-]{30,})"),
      core::Regex::must(R"(nvapi-[A-Za-z0-9_\-]{16,})"),
      core::Regex::must(R"(-----BEGIN [A-Z ]*PRIVATE KEY-----)"),
  };
  return formats;
}

}  // namespace

std::string secret_placeholders_in(std::string_view input) {
  std::string text(input);
  std::unordered_map<std::string, std::size_t> numbers;
  for (const core::Regex& format : key_formats()) {
    // Nothing before the leftmost match can match (the text there is unchanged and no class or
    // literal of a format holds "{"), so each search resumes after the placeholder just put in.
    std::size_t from = 0;
    while (auto m = format.find(text, from)) {
      const std::size_t at = m->start();
      std::string secret(m->str());
      auto [it, fresh] = numbers.try_emplace(secret, numbers.size() + 1);
      const std::string placeholder = "{{secret:" + std::to_string(it->second) + "}}";
      (void)replace_from(text, at, secret, placeholder);
      from = at + placeholder.size();
    }
  }
  return text;
}

void insert_secret_placeholders(ExportEntries& entries) {
  for (auto& [name, bytes] : entries) {
    if (!core::is_valid_utf8(bytes)) continue;
    std::string cleaned = secret_placeholders_in(bytes);
    if (cleaned != bytes) bytes = std::move(cleaned);
  }
}

}  // namespace drav::app
