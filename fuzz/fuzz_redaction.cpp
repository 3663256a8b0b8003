// Redaction never fails, keeps valid UTF-8 valid, and never lets a known token through
// redact_report_text wherever it is put.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "drav/core/redaction.h"
#include "drav/core/utf8.h"

namespace {

[[noreturn]] void fault(const char* what, std::string_view text) {
  std::fprintf(stderr, "fuzz_redaction: %s\ninput (%zu bytes): %.*s\n", what, text.size(),
               static_cast<int>(text.size() > 400 ? 400 : text.size()), text.data());
  std::abort();
}

// Fake credentials in each shape the table knows (none is a real key).
constexpr std::string_view kTokens[] = {
    "ghp_Zq8Xw2Lm4Np6Rt0Vy3Bc5Df7",
    "github_pat_11ZQ8XW2L_m4Np6Rt0Vy3Bc5Df7",
    "sk-ant-api03-Zq8Xw2Lm4Np6Rt0Vy3",
    "sk-proj-Zq8Xw2Lm4Np6Rt0Vy3Bc",
    "sk_live_Zq8Xw2Lm4Np6",
    "whsec_Zq8Xw2Lm4Np6",
    "AKIAZQ8XW2LM4NP6RT0V",
    "eyJhbGciOiJI.eyJzdWIiOiIx.Zq8Xw2Lm4Np6",
    "dravw_Zq8Xw2.Lm4-Np6",
    "dravk_Zq8Xw2Lm4Np6",
    "drav_Zq8Xw2Lm4Np6Rt",
    "xoxb-1234-Zq8Xw2Lm4Np6",
    "glpat-Zq8Xw2Lm4Np6Rt0Vy3",
    "hf_Zq8Xw2Lm4Np6Rt0Vy3",
    "AIzaSyZq8Xw2Lm4Np6Rt0Vy3Bc5",
    "ya29.Zq8Xw2Lm4Np6",
    "Zq8Xw2Lm4Np6Rt0Vy3Bc5Df7Gh9Jk1Mn3Pq",
    "-----BEGIN OPENSSH PRIVATE KEY-----\nZq8Xw2Lm4Np6\n-----END OPENSSH PRIVATE KEY-----",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool valid = drav::core::is_valid_utf8(text);

  for (bool paths : {true, false}) {
    auto r = drav::core::redact_report_text(text, paths);
    if (valid && !drav::core::is_valid_utf8(r.text)) fault("redact_report_text broke UTF-8", text);
    if (r.count == 0 && r.text != text) fault("changed text with a count of 0", text);
  }
  for (bool full : {true, false}) {
    auto r = drav::core::redact_secrets(text, full);
    if (valid && !drav::core::is_valid_utf8(r.text)) fault("redact_secrets broke UTF-8", text);
    if (r.count == 0 && r.text != text) fault("changed text with a count of 0", text);
  }
  (void)drav::core::looks_secret(text);

  // Put a token between two parts of the input, set off by spaces.
  if (size == 0) return 0;
  std::string_view token = kTokens[data[0] % std::size(kTokens)];
  std::size_t cut = size > 1 ? data[1] % size : 0;
  while (cut > 0 && cut < size && (data[cut] & 0xC0) == 0x80) --cut;
  std::string mixed;
  mixed.append(text.substr(0, cut)).append(" ").append(token).append(" ").append(text.substr(cut));
  // The input may hold the token itself where it is rightly kept (glued to a word, say);
  // masking only ever replaces text by the marker, so it can never add an occurrence.
  auto occurrences = [&](std::string_view hay) {
    std::size_t n = 0;
    for (std::size_t at = hay.find(token); at != std::string_view::npos; at = hay.find(token, at + 1)) ++n;
    return n;
  };
  const std::size_t before = occurrences(text.substr(0, cut)) + occurrences(text.substr(cut));
  auto r = drav::core::redact_report_text(mixed, true);
  if (occurrences(r.text) > before) fault("token survived redact_report_text", mixed);
  if (r.count == 0) fault("token not counted", mixed);
  if (!drav::core::looks_secret(mixed)) fault("looks_secret missed a token", mixed);
  return 0;
}
