#include "startup/shader_cache.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "drav/core/log_sink.h"
#include "drav/core/unicode.h"

namespace drav::app {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDisableVar = "MESA_SHADER_CACHE_DISABLE";

std::optional<std::string> env_of(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// The driver's reading of a switch: these words are on, "0", "n", "no", "f", "false" are
// off, and anything else counts as unset.
bool switch_on(const std::optional<std::string>& v) {
  if (!v) return false;
  const std::string w = core::ascii_lower(*v);
  return w == "1" || w == "y" || w == "yes" || w == "t" || w == "true";
}

std::string account_home() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir) return {};
  return found->pw_dir;
}

}  // namespace

std::optional<fs::path> shader_cache_folder(const ShaderCacheEnv& env) {
  // The driver reads the older switch only when the newer one is unset.
  if (switch_on(env.disable ? env.disable : env.old_disable)) return std::nullopt;
  constexpr const char* kName = "mesa_shader_cache";
  if (env.dir) return fs::path(*env.dir) / kName;
  if (env.old_dir) return fs::path(*env.old_dir) / kName;
  if (env.xdg_cache_home) return fs::path(*env.xdg_cache_home) / kName;
  if (env.account_home.empty()) return std::nullopt;
  return fs::path(env.account_home) / ".cache" / kName;
}

std::string_view cache_refusal_word(CacheRefusal r) {
  switch (r) {
    case CacheRefusal::None: return "";
    case CacheRefusal::NotWritable: return "not_writable";
    case CacheRefusal::NoSpace: return "no_space";
  }
  return "";
}

CacheRefusal cache_folder_refusal(const fs::path& folder, std::uint64_t floor) {
  // The driver makes the missing folders: what it writes into first is the nearest that exists.
  fs::path at = folder.empty() ? fs::path(".") : folder;
  std::error_code ec;
  while (!fs::is_directory(at, ec)) {
    if (fs::exists(at, ec) || !at.has_parent_path() || at.parent_path() == at) return CacheRefusal::NotWritable;
    at = at.parent_path();
  }
  if (::access(at.c_str(), W_OK | X_OK) != 0) return CacheRefusal::NotWritable;
  struct statvfs st {};
  if (::statvfs(at.c_str(), &st) != 0) return CacheRefusal::NotWritable;
  const std::uint64_t free = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
  if (free < floor) return CacheRefusal::NoSpace;
  return CacheRefusal::None;
}

CacheRefusal keep_shader_cache_off_full_disk() {
  ShaderCacheEnv env{env_of(kDisableVar),        env_of("MESA_GLSL_CACHE_DISABLE"), env_of("MESA_SHADER_CACHE_DIR"),
                     env_of("MESA_GLSL_CACHE_DIR"), env_of("XDG_CACHE_HOME"),         account_home()};
  const auto folder = shader_cache_folder(env);
  if (!folder) return CacheRefusal::None;
  const CacheRefusal refusal = cache_folder_refusal(*folder, kShaderCacheFloorBytes);
  if (refusal == CacheRefusal::None) return refusal;
  // Read by the driver when the context is made, which is why no thread may be running yet.
  ::setenv(kDisableVar, "true", 1);
  std::string line = R"({"event":"shader_cache_off","why":")";
  line += cache_refusal_word(refusal);
  line += "\"}";
  core::write_log_line(std::move(line));
  return refusal;
}

}  // namespace drav::app
