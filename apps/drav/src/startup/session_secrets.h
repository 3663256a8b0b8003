#pragma once
// The two session secrets live in an in-process table, never in the environment, so no
// child process can inherit them.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace drav::app {

inline constexpr std::string_view kTokenVar = "DRAV_TOKEN";
inline constexpr std::string_view kApiKeyVar = "DRAV_API_KEY";

// Moves DRAV_TOKEN and DRAV_API_KEY from the environment into the table.
void capture_credential_env();
// The first value stored for a name wins; names other than the two secrets are ignored.
void set_credential_env(std::string_view name, std::string value);
// The table first for the two secrets, else the environment; invalid UTF-8 counts as none.
std::optional<std::string> credential_env_var(std::string_view name);

// One NAME=VALUE pair of a .env file, in file order.
using DotenvPairs = std::vector<std::pair<std::string, std::string>>;

// Reads .env text up to its first malformed line (which, with everything after it, is dropped).
DotenvPairs parse_dotenv(std::string_view text);

// The nearest ".env" file from `start` upwards; folders of that name are passed over.
std::optional<std::filesystem::path> find_dotenv_file(const std::filesystem::path& start);

// Names a .env file may not set: they decide where secrets and code come from.
bool dotenv_name_is_protected(std::string_view name);

// The .env step of start-up: DRAV_ names only, existing variables left alone, protected names
// refused with one line each on `err` (stderr when null).
void load_dotenv_file();
void load_dotenv_file_from(const std::filesystem::path& start, std::FILE* err);

// Test hook: forget every stored secret.
void reset_credential_env_for_tests();

}  // namespace drav::app
