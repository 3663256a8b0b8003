/*
 * Rewrites the texts of an export in two independent ways. The first walks a saved conversation
 * and passes its free texts, one by one, through replace_home_paths, which reads the ticked
 * options from an ExportRedaction and adds to its counters, so one context must serve the whole
 * export for the totals to be right. The second takes named entries and swaps key-shaped values
 * for numbered placeholders, whatever was ticked. It tries a fast single pass per key format and
 * starts over with a slower stepwise pass when found values could overlap.
 */
#include "app/services/export_redaction.h"

#include <algorithm>
#include <array>
#include <vector>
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

// Tells unset from empty: a variable set to nothing gives an empty string, so the callers do not
// go on to their fallback name.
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
  // Built once and reused for each further hit. The plain find above has already returned for
  // texts without the needle, which therefore pay for neither the searcher nor a copy.
  const std::boyer_moore_horspool_searcher search(needle.begin(), needle.end());
  // This view looks into the text, which must stay unchanged until the swap at the end. For "aXbX"
  // with X replaced by "--", the output grows as "a--", then "a--b--", and the count is 2.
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

// An empty needle is found at once wherever the search resumes, so the loop in replace_from would
// never move forward.
std::size_t replace_all_plain(std::string& text, std::string_view needle, std::string_view with) {
  return needle.empty() ? 0 : replace_from(text, 0, needle, with);
}

void clean(ExportRedaction& r, std::string& s) { s = replace_home_paths(r, s); }
void clean(ExportRedaction& r, core::SharedText& s) {
  if (!s.empty()) s = replace_home_paths(r, s.view());
}

// The length test asks for something before the suffix: "call_id" counts as an id key, a bare
// "_id" does not.
bool is_id_key(std::string_view key) {
  return key == "id" || (key.size() > 3 && key.ends_with("_id"));
}

// Walks the JSON tree in place. A string under an id key is left alone so that references to it
// still match, but an array or object under such a key is still entered.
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
  // A card that is not JSON is treated as one plain text, so it is still covered.
  if (!parsed) {
    clean(r, *card);
    return;
  }
  // Both counters only grow, so an unchanged sum means nothing was replaced. The card then keeps
  // its exact original text instead of being written out anew with other spacing.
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
    // Trailing slashes are gone by now, so a home of "/" has become empty and is dropped. Used as
    // a needle, such a short value would hit nearly every path.
    if (home->size() >= 2) r.home = std::move(home);
  }
  std::optional<std::string> user = env_text("USER");
  if (!user) user = env_text("USERNAME");
  // Names under four characters are ignored, since they would also turn up inside ordinary words.
  if (user && core::char_count(*user) >= 4) r.user = std::move(user);
  return r;
}

std::string replace_home_paths(ExportRedaction& r, std::string_view text) {
  std::string out(text);
  if (out.empty() || (!r.mask_secrets && !r.replace_paths)) return out;
  if (r.replace_paths) {
    // The home folder has to go before the login name, which it usually contains. With home
    // /home/alice, "/home/alice/x" becomes "~/x" and counts once. The other way round it would
    // become "/home/user/x" and the home folder would no longer be found.
    if (r.home) r.replaced += replace_all_plain(out, *r.home, "~");
    if (r.user) r.replaced += replace_all_plain(out, *r.user, "user");
  }
  // Masking runs on the text after the path replacements, so its count refers to what is left by
  // then.
  if (r.mask_secrets) {
    core::Redacted masked = core::redact_report_text(out, true);
    r.masked += masked.count;
    out = std::move(masked.text);
  }
  return out;
}

// Each kind of item needs its own case here, because kinds not listed fall to the default and pass
// through unchanged. A new text field has to be added by hand as well.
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
      // This kind has no text that is rewritten here.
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
  // Compiled once, on first use, and shared by all later calls. The order matters: it decides
  // which format claims a text first and how the values are numbered.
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

namespace {

using SecretTable = std::unordered_map<std::string, std::size_t>;

std::string placeholder_of(std::size_t n) { return "{{secret:" + std::to_string(n) + "}}"; }

// The pass as written: each match's text replaced over the rest of the text at once.
std::string placeholders_stepwise(std::string text) {
  // One table serves all the formats, so a repeated value gets its first number again and numbers
  // follow the order of the formats before the position in the text. If an AIza value stands ahead
  // of an sk- value, the sk- one is still number 1, as its format is tried first.
  SecretTable numbers;
  for (const core::Regex& format : key_formats()) {
    // Nothing before the leftmost match can match (the text there is unchanged and no class or
    // literal of a format holds "{"), so each search resumes after the placeholder just put in.
    std::size_t from = 0;
    while (auto m = format.find(text, from)) {
      const std::size_t at = m->start();
      std::string secret(m->str());
      // The size is read before the insertion, so the first value gets 1. For a value already in
      // the table nothing is inserted and its old number comes back.
      auto [it, fresh] = numbers.try_emplace(secret, numbers.size() + 1);
      const std::string placeholder = placeholder_of(it->second);
      (void)replace_from(text, at, secret, placeholder);
      from = at + placeholder.size();
    }
  }
  return text;
}

// One format in a single left-to-right pass. Every occurrence of a value found earlier starts
// where the format matches, so the matches alone show where the stepwise pass would replace.
// False when two values could overlap in this text (the stepwise order would then decide),
// and the caller falls back to the stepwise pass.
bool one_format_in_one_pass(const core::Regex& format, std::string& text, SecretTable& numbers) {
  SecretTable mine;  // this format's values: those of earlier formats are gone from the text
  // Distinct lengths of the values found so far. A lookup at one position then needs one hash
  // probe per length and not one comparison per value.
  std::vector<std::size_t> lengths;
  struct Known {
    int count = 0;
    const std::pair<const std::string, std::size_t>* value = nullptr;
  };
  // The values of this format that start at `at` (`except` aside).
  auto known_at = [&](std::size_t at, const std::string* except) {
    Known k;
    for (std::size_t len : lengths) {
      if (at + len > text.size()) continue;
      auto it = mine.find(text.substr(at, len));
      if (it == mine.end() || (except && it->first == *except)) continue;
      // The count goes above 1 when one known value is the beginning of another and both fit here.
      ++k.count;
      k.value = &*it;
    }
    return k;
  };
  auto any_known_inside = [&](std::size_t from, std::size_t to, const std::string* except) {
    for (std::size_t q = from; q < to; ++q)
      if (known_at(q, except).count > 0) return true;
    return false;
  };
  std::string out;
  std::size_t cursor = 0;
  bool any = false;
  while (auto m = format.find(text, cursor)) {
    const std::size_t at = m->start();
    const Known known = known_at(at, nullptr);
    // With two candidates at the same start, the stepwise pass would take the one it found first,
    // which this table does not record.
    if (known.count > 1) return false;
    std::size_t end;
    std::size_t number;
    if (known.value) {
      // The stretch replaced is the known value, not the whole match. If a 19-character value was
      // found earlier and now stands with XYZ behind it, the format matches 22 characters, but 19
      // are replaced and XYZ is copied on, as the stepwise pass would do.
      end = at + known.value->first.size();
      if (any_known_inside(at + 1, end, &known.value->first)) return false;
      number = known.value->second;
    } else {
      end = m->end();
      // A known value starting inside a new match would already have been replaced by the stepwise
      // pass, and the match would then look different.
      if (any_known_inside(at + 1, end, nullptr)) return false;
      std::string secret(m->str());
      // The number comes from the table shared by all formats, while the value also goes into this
      // format's own table for the lookups above.
      number = numbers.try_emplace(secret, numbers.size() + 1).first->second;
      if (std::find(lengths.begin(), lengths.end(), secret.size()) == lengths.end()) lengths.push_back(secret.size());
      mine.emplace(std::move(secret), number);
    }
    if (!any) out.reserve(text.size());
    any = true;
    out.append(text, cursor, at - cursor).append(placeholder_of(number));
    cursor = end;
  }
  if (!any) return true;
  out.append(text, cursor);
  // The text changes only here, so the offsets used in the loop all refer to the original, and a
  // false return leaves the text as it came in.
  text.swap(out);
  return true;
}

}  // namespace

std::string secret_placeholders_in(std::string_view input) {
  std::string text(input);
  SecretTable numbers;
  // The fallback starts again from the input with a table of its own, because by now the working
  // text may hold placeholders of earlier formats and the numbers are partly given out.
  for (const core::Regex& format : key_formats())
    if (!one_format_in_one_pass(format, text, numbers)) return placeholders_stepwise(std::string(input));
  return text;
}

// Each entry is numbered on its own, so the same value can have different numbers in two entries.
void insert_secret_placeholders(ExportEntries& entries) {
  for (auto& [name, bytes] : entries) {
    if (!core::is_valid_utf8(bytes)) continue;
    std::string cleaned = secret_placeholders_in(bytes);
    if (cleaned != bytes) bytes = std::move(cleaned);
  }
}

}  // namespace drav::app
