#include "audio_libs.h"

#include "drav/core/shared_library.h"

namespace drav::platform {
namespace {

template <class Calls>
struct Opened {
  Calls calls;
  bool ok = false;
  std::string problem;
};

// The libraries by their sonames, from the system's own library path, as the program's
// link would have found them.
template <class Calls, class Fill>
Opened<Calls> open_library(const char* soname, Fill fill) {
  Opened<Calls> out;
  auto library = core::open_shared_library(soname);
  if (!library) {
    out.problem = std::move(library.error());
    return out;
  }
  std::string missing;
  fill(out.calls, [&](const char* name) {
    void* sym = core::library_symbol(*library, name);
    if (!sym && missing.empty()) missing = name;
    return sym;
  });
  if (!missing.empty()) {
    out.problem = std::string(soname) + " has no " + missing;
    return out;
  }
  out.ok = true;
  return out;
}

template <class Calls>
const Calls* answer(const Opened<Calls>& o, std::string* problem) {
  if (!o.ok && problem) *problem = o.problem;
  return o.ok ? &o.calls : nullptr;
}

}  // namespace

const AlsaCalls* alsa_calls(std::string* problem) {
  static const Opened<AlsaCalls> once = open_library<AlsaCalls>("libasound.so.2", [](AlsaCalls& c, auto find) {
#define DRAV_AUDIO_BIND(name) c.name = reinterpret_cast<decltype(c.name)>(find(#name));
    DRAV_ALSA_CALLS(DRAV_AUDIO_BIND)
  });
  return answer(once, problem);
}

const SndfileCalls* sndfile_calls(std::string* problem) {
  static const Opened<SndfileCalls> once = open_library<SndfileCalls>("libsndfile.so.1", [](SndfileCalls& c, auto find) {
    DRAV_SNDFILE_CALLS(DRAV_AUDIO_BIND)
#undef DRAV_AUDIO_BIND
  });
  return answer(once, problem);
}

}  // namespace drav::platform
