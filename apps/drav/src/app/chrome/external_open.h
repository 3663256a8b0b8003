#pragma once
// Everything that leaves the window for another program goes through `open_external`; the
// link dialog for addresses from the agent's replies; forgetting connector secrets at sign-out.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/ui/helpers/links.h"
#include "drav/core/result.h"
#include "drav/ui/painter.h"

namespace drav::app {

// DRAV_DISABLE_EXTERNAL_OPEN holds exactly "1".
bool external_open_switched_off();

// One program run on the target; the target is its one argument, no shell is involved.
struct Launcher {
  std::string program;
  std::vector<std::string> args_before_target;
};
// xdg-open first, then gio open.
std::vector<Launcher> system_launchers();

// Success, or the error of the last launcher tried. Blocks while each launcher runs.
// A target that begins with "-" is refused: a launcher would read it as an option.
Status open_external(std::string_view target);
Status open_external_with(std::string_view target, const std::vector<Launcher>& launchers);
void open_external_quietly(std::string_view target);

// Opens and reports the outcome as a toast (the caller's notice on success).
void open_url_with_toast(std::string target, std::string_view success_notice,
                         const std::function<void(std::string)>& toast = {});

// The link policy's record: a link parked by the transcript until the user acts on it, and
// the outcome notice since the last frame.
using LinkState = agent::LinkPrompt;

inline constexpr const char* kLinkCopied = "Link copied";
inline constexpr const char* kLinkNotOpened = "Link not opened";

// Width clamp(screen − 40, 220, 520), centred, top max(24, 22 % of the height).
ui::Rect link_dialog_rect(float screen_width, float screen_height);

struct LinkChoice {
  bool open = false;
  bool copy = false;
  bool dismissed = false;
};

// Applies a choice on the pending link (open wins over copy, copy over dismissing).
// `open` and `copy` do the work; the link stays pending when nothing was chosen.
void apply_link_choice(LinkState& state, const LinkChoice& choice,
                       const std::function<void(const std::string&)>& open,
                       const std::function<void(const std::string&)>& copy);

// The address in its framed box, whole and wrapped to the width.
void link_address_box(float width, std::string_view address);
// The window's words, the address and its three buttons, which set the choice's flags.
void link_confirmation_contents(float width, std::string_view address, LinkChoice& choice);

// Draws the dialog while a link is pending and answers the outcome text recorded since the
// last frame, if any.
std::optional<std::string> confirm_open_link(LinkState& state);

// Black at that alpha over the whole screen; true when clicked with the primary button.
bool modal_backdrop(const char* id, std::uint8_t alpha = 140);
// The key store as the sign-out sweep needs it.
struct SecretStore {
  std::function<std::vector<std::string>(std::string_view prefix)> names;
  std::function<Result<bool>(const std::string& name)> remove;  // true when something was removed
  std::function<void()> bump_generation;
};

// Deletes "connector:<id>" for every registry connector and every stored "connector:" name,
// each name once; answers how many were removed.
std::size_t forget_connector_secrets(const std::vector<std::string>& registry_connector_ids, const SecretStore& store,
                                     const std::function<void()>& clear_caches = {});

}  // namespace drav::app
