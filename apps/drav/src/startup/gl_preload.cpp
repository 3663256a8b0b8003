/*
 * Reads the environment on the calling thread, then lets a worker load the vendor library and take
 * the remaining inputs from where the linker found it. The driver is opened only if those inputs
 * allow it. The caller learns whether the worker started, not whether anything was loaded.
 */
#include "startup/gl_preload.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <system_error>

#include "drav/core/thread.h"

namespace drav::app {

namespace fs = std::filesystem;

namespace {

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// A null handle from a failed dlopen ends here as no path, which later rules out a driver.
std::optional<fs::path> loaded_path(void* handle) {
  link_map* map = nullptr;
  if (!handle || ::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !*map->l_name)
    return std::nullopt;
  return fs::path(map->l_name);
}

}  // namespace

std::optional<fs::path> dri_driver_to_preload(const GlPreloadInputs& in) {
  if (!in.display || in.user_steers_gl || in.other_vendor_installed || !in.vendor_library) return std::nullopt;
  // A vendor library at /usr/lib/libGLX_mesa.so.0 gives /usr/lib/dri/swrast_dri.so.
  fs::path driver = in.vendor_library->parent_path() / "dri" / "swrast_dri.so";
  std::error_code ec;
  if (!fs::is_regular_file(driver, ec)) return std::nullopt;
  return driver;
}

bool start_gl_preload() {
  GlPreloadInputs in;
  in.display = env_set("DISPLAY");
  in.user_steers_gl = env_set("__GLX_VENDOR_LIBRARY_NAME") || env_set("LIBGL_DRIVERS_PATH") ||
                      env_set("MESA_LOADER_DRIVER_OVERRIDE") || env_set("LIBGL_ALWAYS_INDIRECT");
  if (!in.display || in.user_steers_gl) return false;
  return core::spawn_named("drav-gl-preload", [in]() mutable {
    // Both stay loaded for the life of the process, as the context's own loads would.
    void* vendor = ::dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_LOCAL);
    in.vendor_library = loaded_path(vendor);
    if (in.vendor_library) {
      std::error_code ec;
      // With the error code, a failed lookup counts as not installed instead of throwing on the
      // worker.
      in.other_vendor_installed = fs::exists(in.vendor_library->parent_path() / "libGLX_nvidia.so.0", ec);
    }
    // The context's loader opens the driver with these flags too.
    if (auto driver = dri_driver_to_preload(in)) (void)::dlopen(driver->c_str(), RTLD_NOW | RTLD_GLOBAL);
  }).has_value();
}

}  // namespace drav::app
