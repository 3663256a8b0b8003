#include "app/services/team_share.h"
#include "app/window/frame_steps.h"

namespace drav::app {

void team_shared_refresh_step(App&, FrameEnv& env) { relay::refresh_team_shared_if_due(env.now); }

void team_share_texts_step(App& app, FrameEnv&) {
  std::vector<std::string> texts = take_team_share_statuses();
  // Only the latest result is worth the notice.
  if (!texts.empty()) app.window_notice.set(std::move(texts.back()));
}

}  // namespace drav::app
