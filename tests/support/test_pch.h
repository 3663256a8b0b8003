// What nearly every test reads, compiled once for all test executables.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "drav/core/json/record.h"
#include "drav/core/json/value.h"
#include "drav/core/result.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/ui_harness.h"
