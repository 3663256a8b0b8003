/*
 * Switches a session into plan mode, answering a repeated request with a toast.
 */
#include "agent/agent_session.h"
#include "drav/platform/opener.h"

namespace drav::agent {

void AgentSession::enter_plan_mode() {
  if (plan_mode) {
    platform::push_toast("Plan mode is already on");
    return;
  }
  plan_mode = true;
}

}  // namespace drav::agent
