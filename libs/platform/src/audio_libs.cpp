/*
 * Opens each sound library on the first call for it and fills a table with one function pointer
 * per name in the header's list, keeping the outcome, failure included, for the rest of the
 * process.
 */
#include "audio_libs.h"

#include "drav/core/shared_library.h"

namespace drav::platform {
namespace {

template <class Calls>
const Calls* answer(const core::CallTable<Calls>& t, std::string* problem) {
  if (!t.ok() && problem) *problem = t.problem;
  return t.ok() ? &t.calls : nullptr;
}

}  // namespace

const AlsaCalls* alsa_calls(std::string* problem) {
  static const auto once = core::open_call_table<AlsaCalls>("libasound.so.2", [](AlsaCalls& c, auto find) {
// The field's name doubles as the symbol looked up.
#define DRAV_AUDIO_BIND(name) c.name = reinterpret_cast<decltype(c.name)>(find(#name));
    DRAV_ALSA_CALLS(DRAV_AUDIO_BIND)
  });
  return answer(once, problem);
}

const SndfileCalls* sndfile_calls(std::string* problem) {
  static const auto once = core::open_call_table<SndfileCalls>("libsndfile.so.1", [](SndfileCalls& c, auto find) {
    DRAV_SNDFILE_CALLS(DRAV_AUDIO_BIND)
#undef DRAV_AUDIO_BIND
  });
  return answer(once, problem);
}

}  // namespace drav::platform
