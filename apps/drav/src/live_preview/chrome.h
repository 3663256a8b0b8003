#pragma once
// The live preview's browser as a process: which program, its private profile folder, the
// command line, its private DevTools pipes and the wait for their first answer, its end, and the start-up sweep that clears
// browsers and folders left behind by copies of Drav that died.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/platform/command.h"
#include "live_preview/cdp.h"

namespace drav::live_preview {

inline constexpr std::string_view kNoPreviewBrowser =
    "The live preview needs Chromium, Google Chrome or Microsoft Edge, and none was found on this computer.";
inline constexpr std::string_view kProfilePrefix = "drav-live-preview-";

struct PortWait {
  std::chrono::milliseconds limit{15'000};
  std::chrono::milliseconds poll{50};
};

// One running preview browser. Dropping it ends the browser and removes its folder.
class BrowserProcess {
 public:
  BrowserProcess(platform::Child child, std::filesystem::path profile_dir);
  ~BrowserProcess();
  BrowserProcess(BrowserProcess&& o) noexcept;
  BrowserProcess& operator=(BrowserProcess&&) = delete;
  BrowserProcess(const BrowserProcess&) = delete;
  BrowserProcess& operator=(const BrowserProcess&) = delete;

  // Ends the process tree and removes the profile folder; a second call does nothing.
  void drop();

  platform::Child& child() { return child_; }
  const std::filesystem::path& profile_dir() const { return profile_dir_; }
  // Empty for a browser reached over its pipes, which come ready in `devtools`.
  std::string ws_url;
  std::optional<CdpSession> devtools;

 private:
  platform::Child child_;
  std::filesystem::path profile_dir_;
  bool ended_ = false;
};

// "drav-live-preview-<pid>-<nanos>" in the temporary folder.
std::filesystem::path preview_profile_path(const std::filesystem::path& temp, std::uint64_t pid, std::uint64_t nanos);
std::vector<std::string> preview_browser_args(const std::filesystem::path& profile_dir, const PreviewSize& size,
                                              bool as_root);
// "exit status N" or "killed by signal N".
std::string exit_status_text(const platform::ExitStatus& status);

CdpResult<BrowserProcess> launch_preview_browser(const PreviewSize& size, const PortWait& wait = {});

// The owner id of a profile folder's name, nothing when the name is not one of ours.
std::optional<std::uint32_t> profile_folder_owner(std::string_view name);
// Removes the folders (and ends the browsers) of owners that are gone.
void sweep_leftover_preview_browsers(const std::filesystem::path& temp);
void sweep_leftover_preview_browsers();
void live_preview_sweep_thread_main();
// Starts "drav-live-preview-sweep", detached.
void start_live_preview_sweep();

}  // namespace drav::live_preview
