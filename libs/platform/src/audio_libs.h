#pragma once
// libasound and libsndfile are opened the first time sound is played or recorded, so a window
// that never does either maps neither (nor sndfile's codec libraries). The calls go through
// these tables, typed from the libraries' own headers.
#include <alsa/asoundlib.h>
#include <sndfile.h>

#include <string>

#define DRAV_ALSA_CALLS(X)                                                                                \
  X(snd_pcm_open) X(snd_pcm_close) X(snd_pcm_drop) X(snd_pcm_set_params) X(snd_pcm_hw_params_sizeof)      \
  X(snd_pcm_hw_params_current) X(snd_pcm_hw_params_can_pause) X(snd_pcm_prepare) X(snd_pcm_delay)          \
  X(snd_pcm_writei) X(snd_pcm_readi) X(snd_pcm_recover) X(snd_pcm_state) X(snd_pcm_pause) X(snd_pcm_start) \
  X(snd_strerror) X(snd_pcm_hw_params_malloc) X(snd_pcm_hw_params_free) X(snd_pcm_hw_params_any)          \
  X(snd_pcm_hw_params_copy) X(snd_pcm_hw_params_test_format) X(snd_pcm_hw_params_get_channels_min)        \
  X(snd_pcm_hw_params_get_channels_max) X(snd_pcm_hw_params_get_rate_min) X(snd_pcm_hw_params_get_rate_max) \
  X(snd_pcm_hw_params_set_access) X(snd_pcm_hw_params_set_format) X(snd_pcm_hw_params_set_channels)        \
  X(snd_pcm_hw_params_set_channels_near) X(snd_pcm_hw_params_set_rate) X(snd_pcm_hw_params_set_rate_near)   \
  X(snd_pcm_hw_params_set_rate_resample) X(snd_pcm_hw_params_set_buffer_time_near)                          \
  X(snd_pcm_hw_params_set_period_time_near) X(snd_pcm_hw_params_get_period_size) X(snd_pcm_hw_params)        \
  X(snd_pcm_poll_descriptors_count) X(snd_pcm_poll_descriptors) X(snd_pcm_poll_descriptors_revents)         \
  X(snd_pcm_avail_update) X(snd_pcm_format_name)
#define DRAV_SNDFILE_CALLS(X) \
  X(sf_open) X(sf_close) X(sf_strerror) X(sf_readf_short) X(sf_readf_float) X(sf_error) X(sf_error_number)

namespace drav::platform {

#define DRAV_AUDIO_FIELD(name) decltype(&::name) name = nullptr;
struct AlsaCalls {
  DRAV_ALSA_CALLS(DRAV_AUDIO_FIELD)
};
struct SndfileCalls {
  DRAV_SNDFILE_CALLS(DRAV_AUDIO_FIELD)
};
#undef DRAV_AUDIO_FIELD

// Null when the library cannot be opened; `problem` then says why (the loader's text).
const AlsaCalls* alsa_calls(std::string* problem = nullptr);
const SndfileCalls* sndfile_calls(std::string* problem = nullptr);

// The tables for code that runs only after a call above has opened the library.
inline const AlsaCalls& alsa() { return *alsa_calls(); }
inline const SndfileCalls& sndfile() { return *sndfile_calls(); }

}  // namespace drav::platform
