#pragma once
// The leveled log shared by the program and the libraries it hosts: records carry a
// level, a target (the module they come from) and a message. One handler and one
// maximum level per process, both set at start-up.
#include <cstdint>
#include <string_view>

namespace drav::log {

enum class Level : std::uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);

using Handler = void (*)(Level level, std::string_view target, std::string_view message);

// Installs the process's handler; only the first call succeeds.
bool set_logger(Handler handler);
// 0 switches every record off; 1..5 lets through that level and the ones above it.
void set_max_level(std::uint8_t max_level);
std::uint8_t max_level();
bool enabled(Level level);

// Hands the record to the handler when its level passes the maximum.
void record(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view target, std::string_view message) {
  record(Level::Error, target, message);
}
inline void warn(std::string_view target, std::string_view message) {
  record(Level::Warn, target, message);
}
inline void info(std::string_view target, std::string_view message) {
  record(Level::Info, target, message);
}
inline void debug(std::string_view target, std::string_view message) {
  record(Level::Debug, target, message);
}
inline void trace(std::string_view target, std::string_view message) {
  record(Level::Trace, target, message);
}

// Tests only: forget the handler and the level.
void reset_for_tests();

}  // namespace drav::log
