// Compiled, not run, by the CoreResult.Dropped* tests: each DROP_* case drops one
// result and must be refused under -Werror; without one every result is used and
// the file builds.
#include "drav/core/result.h"

namespace {

drav::Result<int> parse_count() { return 3; }
drav::Status save() { return drav::fail("disk full"); }

struct Store {
  drav::Result<int> load() const { return 1; }
};

}  // namespace

int main() {
#if defined(DROP_Result)
  parse_count();
#elif defined(DROP_Status)
  save();
#elif defined(DROP_Member)
  Store{}.load();
#else
  const bool ok = parse_count().has_value() && !save() && Store{}.load().value_or(0) == 1;
  return ok ? 0 : 1;
#endif
}
