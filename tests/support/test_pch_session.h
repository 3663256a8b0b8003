// The compiled header of the test programs that read the agent's session.
#pragma once
#include "support/test_pch.h"

#include "agent/agent_session.h"
