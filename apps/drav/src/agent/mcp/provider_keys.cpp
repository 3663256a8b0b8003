/*
 * Finds, lists, masks and tests the API keys used with the providers in a fixed table. A lookup
 * tries the provider's environment variable first, then the credential store, then keys.json;
 * listing saved keys skips the environment. A key test sends one request to the provider's model
 * list and turns the status, and for less clear statuses the body text, into an outcome. The test
 * overrides share one mutex, and key copies are wiped at several points once they have been used.
 */
#include "agent/mcp/provider_keys.h"

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "agent/mcp/key_store.h"
#include "drav/core/http_client.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/credential_store.h"
#include "version.h"

namespace drav::agent::mcp {

const std::array<ProviderInfo, 11> PROVIDERS = {{
    {"groq", "Groq", "GROQ_API_KEY", "https://api.groq.com/openai/v1", false},
    {"gemini", "Gemini", "GEMINI_API_KEY", "https://generativelanguage.googleapis.com/v1beta/openai", false},
    {"openai", "OpenAI", "OPENAI_API_KEY", "https://api.openai.com/v1", false},
    {"anthropic", "Anthropic", "ANTHROPIC_API_KEY", "https://api.anthropic.com/v1", true},
    {"deepseek", "DeepSeek", "DEEPSEEK_API_KEY", "https://api.deepseek.com/v1", false},
    {"moonshot", "Moonshot", "MOONSHOT_API_KEY", "https://api.moonshot.ai/v1", false},
    {"glm", "GLM", "GLM_API_KEY", "https://open.bigmodel.cn/api/paas/v4", false},
    {"xai", "xAI", "X_AI_API", "https://api.x.ai/v1", false},
    {"minimax", "MiniMax", "MINIMAX_API", "https://api.minimax.io/v1", false},
    {"alibaba", "Alibaba (Qwen)", "ALIBABA_API_KEY", "https://dashscope-intl.aliyuncs.com/compatible-mode/v1", false},
    {"nvidia", "NVIDIA (NIM)", "NVIDIA_API_KEY", "https://integrate.api.nvidia.com/v1", false},
}};

namespace {

std::mutex g_test_mu;
// An empty map is still an override and means no saved keys; only nullopt lets saved_provider_keys
// read the real stores.
std::optional<std::map<std::string, std::string>> g_test_keys;
std::optional<std::string> g_test_base;

bool key_blank(std::string_view s) { return core::trim(s).empty(); }

// The store's answer for a name, else keys.json's.
std::optional<FoundKey> stored_key(const std::string& id) {
  CachedSecret got = keystore_get(id);
  // Any state other than present, a refusal included, falls through to keys.json.
  if (got.state == CachedSecret::State::present) return FoundKey{std::move(got.value), KeySource::CredentialStore};
  if (auto v = keys_file_has(id)) return FoundKey{std::move(*v), KeySource::LocalFile};
  return std::nullopt;
}

}  // namespace

// The pointer refers into PROVIDERS, so callers must not free it; an unknown id gives null.
const ProviderInfo* find_provider(std::string_view id) {
  for (const auto& p : PROVIDERS)
    if (p.id == id) return &p;
  return nullptr;
}

std::string_view key_source_label(KeySource s) {
  switch (s) {
    case KeySource::NotSet: return "Not set";
    case KeySource::Environment: return "From environment";
    case KeySource::CredentialStore: return "OS keychain";
    case KeySource::LocalFile: return "Local file (0600)";
  }
  return "Not set";
}

std::optional<FoundKey> provider_api_key(std::string_view id) {
  if (const ProviderInfo* p = find_provider(id)) {
    // getenv needs a terminated string, which a string_view does not promise; the temporary lives
    // until the call returns.
    const char* v = std::getenv(std::string(p->env_var).c_str());
    // A variable holding only whitespace counts as unset, so a stored key can still be found.
    if (v && !key_blank(v)) return FoundKey{v, KeySource::Environment};
  }
  // An id outside the table has no variable to check but is still looked up in the stores.
  return stored_key(std::string(id));
}

std::map<std::string, std::string> saved_provider_keys() {
  {
    std::lock_guard lock(g_test_mu);
    if (g_test_keys) {
      set_has_provider_keys(g_test_keys->empty() ? 0 : 1);
      return *g_test_keys;
    }
  }
  std::map<std::string, std::string> out;
  for (const auto& p : PROVIDERS) {
    auto k = stored_key(std::string(p.id));
    // Blank keys are left out, so they cannot set the has-keys flag below.
    if (k && !key_blank(k->key)) out.emplace(std::string(p.id), std::move(k->key));
    else if (k) platform::wipe_secret(k->key);
  }
  set_has_provider_keys(out.empty() ? 0 : 1);
  return out;
}

void set_saved_provider_keys_for_tests(std::map<std::string, std::string> keys) {
  std::lock_guard lock(g_test_mu);
  g_test_keys = std::move(keys);
}

void clear_saved_provider_keys_for_tests() {
  std::lock_guard lock(g_test_mu);
  g_test_keys.reset();
}

std::size_t forget_provider_keys() {
  std::size_t count = 0;
  for (const auto& p : PROVIDERS)
    if (keystore_delete(std::string(p.id))) ++count;
  set_has_provider_keys(0);
  // One bump covers the whole batch, and none happens when nothing was deleted.
  if (count) bump_keys_generation();
  return count;
}

std::vector<MaskedKey> masked_provider_keys(const std::vector<std::string>& ids) {
  std::vector<MaskedKey> out;
  for (const auto& id : ids) {
    MaskedKey row;
    row.id = id;
    if (auto k = provider_api_key(id)) {
      row.source = k->source;
      const std::string_view t = core::trim(k->key);
      const std::size_t chars = core::char_count(t);
      // Counting characters rather than bytes keeps a multi-byte character whole. An 11-character
      // key ending in 1234 is cut at character 7 and shows as four dots and 1234; under four
      // characters, only the source is filled in.
      if (chars >= 4) row.masked = "\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7" + std::string(t.substr(core::char_byte_offset(t, chars - 4)));
      platform::wipe_secret(k->key);
    }
    row.refused = keystore_cached_state(id) == CachedSecret::State::refused;
    out.push_back(std::move(row));
  }
  return out;
}

// The status outranks the text: a 401 that mentions billing is Rejected, and 429 or 5xx stays
// Undecided whatever the body says. Others, such as 400, are judged by wording, with key phrases
// tried before credit words.
KeyTestOutcome classify_key_test(long status, std::string_view body) {
  if (status >= 200 && status <= 299) return KeyTestOutcome::Valid;
  if (status == 401 || status == 403) return KeyTestOutcome::Rejected;
  if (status == 402) return KeyTestOutcome::NoCredit;
  if (status == 429 || status >= 500) return KeyTestOutcome::Undecided;
  const std::string lower = core::to_lower(body);
  for (const char* w : {"incorrect api key", "invalid api key", "invalid_api_key", "unauthorized", "authentication",
                        "api key not valid", "permission denied"})
    if (lower.find(w) != std::string::npos) return KeyTestOutcome::Rejected;
  for (const char* w : {"credit", "balance", "billing", "payment", "insufficient", "too low", "arrears"})
    if (lower.find(w) != std::string::npos) return KeyTestOutcome::NoCredit;
  return KeyTestOutcome::Undecided;
}

void set_provider_base_for_tests(std::optional<std::string> base) {
  std::lock_guard lock(g_test_mu);
  g_test_base = std::move(base);
}

KeyTestOutcome test_provider_key(std::string_view id, const std::string& key) {
  const ProviderInfo* p = find_provider(id);
  if (!p) return KeyTestOutcome::Undecided;
  std::string base(p->base_url);
  {
    std::lock_guard lock(g_test_mu);
    // Copied under the lock so that the mutex is not held during the network request.
    if (g_test_base) base = *g_test_base;
  }
  core::HttpRequest req;
  req.url = base + "/models";
  req.total_timeout = std::chrono::seconds(8);
  req.headers.emplace_back("User-Agent", "Drav/" + std::string(drav::app::version()) + " (linux)");
  if (p->key_headers) {
    req.headers.emplace_back("x-api-key", key);
    req.headers.emplace_back("anthropic-version", "2023-06-01");
  } else {
    req.headers.emplace_back("Authorization", "Bearer " + key);
  }
  req.max_body_bytes = 4096;
  std::string body;
  req.on_body = [&](std::string_view piece) {
    // Keeps at most 4096 bytes: with 4000 held, a 500-byte piece adds 96, and later pieces add
    // nothing.
    body.append(piece.substr(0, 4096 - std::min<std::size_t>(body.size(), 4096)));
    return true;  // the status decides first; the rest of the body is not wanted
  };
  auto res = core::shared_http_client().send(req);
  // Wiped before the result is checked, so a failed request clears its header values too.
  for (auto& [n, v] : req.headers) platform::wipe_secret(v);
  // A request that got no response says nothing about the key, so it is not reported as Rejected.
  if (!res) return KeyTestOutcome::Undecided;
  return classify_key_test(res->status, core::from_utf8_lossy(body));
}

// Takes the key by value so that it can wipe its own copy before replying.
void provider_key_worker(std::string id, std::string key, core::Sender<std::uint8_t> reply) {
  const KeyTestOutcome outcome = test_provider_key(id, key);
  platform::wipe_secret(key);
  (void)reply.send(static_cast<std::uint8_t>(outcome));  // an editor that went away drops it
}

}  // namespace drav::agent::mcp
