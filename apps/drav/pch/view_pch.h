// The drawing layers' shared headers: the model's set, the toolkit's and the agent session's,
// whose event and frame types most of their batches read and would otherwise each compile.
#pragma once
#include "model_pch.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "agent/agent_session.h"
