#include "settings/credential_env.h"

#include "settings/text_util.h"

namespace drav::settings {

std::optional<std::string> credential_env_var(const char* name) { return detail::env_text(name); }

}  // namespace drav::settings
