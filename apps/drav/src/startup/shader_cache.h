#pragma once
// The GL driver's disk shader cache, kept off a disk that cannot take its writes: Mesa writes
// its cache index through a mapped file, and on a full disk the first page it touches kills
// the process with SIGBUS before the window has drawn anything.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace drav::app {

// Less free space than this and the cache stays off: its index alone is over a megabyte.
inline constexpr std::uint64_t kShaderCacheFloorBytes = 32ull << 20;

// What the driver reads to place its cache (each absent when the variable is unset).
struct ShaderCacheEnv {
  std::optional<std::string> disable;         // MESA_SHADER_CACHE_DISABLE
  std::optional<std::string> old_disable;     // MESA_GLSL_CACHE_DISABLE, its older name
  std::optional<std::string> dir;             // MESA_SHADER_CACHE_DIR
  std::optional<std::string> old_dir;         // MESA_GLSL_CACHE_DIR
  std::optional<std::string> xdg_cache_home;  // XDG_CACHE_HOME
  std::string account_home;                   // the account's home folder (passwd), not $HOME
};

// The folder the driver keeps its cache in, by its own rules: the cache folder named by the
// environment, else the XDG cache folder, else ~/.cache of the account, each with
// "mesa_shader_cache" below. None when the user has turned the cache off already or no rule
// gives a folder.
std::optional<std::filesystem::path> shader_cache_folder(const ShaderCacheEnv& env);

enum class CacheRefusal : std::uint8_t { None, NotWritable, NoSpace };
std::string_view cache_refusal_word(CacheRefusal r);  // "", "not_writable", "no_space"

// Whether `folder` can take writes: its nearest part that exists must be writable and its file
// system must have at least `floor` bytes free for the caller.
CacheRefusal cache_folder_refusal(const std::filesystem::path& folder, std::uint64_t floor);

// Window start, before the first GL context and before any other thread: when the cache folder
// cannot take writes, turns the driver's disk cache off for this process and logs why.
CacheRefusal keep_shader_cache_off_full_disk();

}  // namespace drav::app
