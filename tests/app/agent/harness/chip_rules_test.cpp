#include "agent/harness/chip_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drav::relay {
namespace {

TEST(ChipRules, Phrasings) {
  struct Case {
    std::string text;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"Never edit config.toml", "never edit config.toml"},
      {"Don't touch src/", "never edit src/"},
      {"do not edit *.lock", "never edit *.lock"},
      {"Never edit 'Main.cfg'.", "never edit 'Main.cfg'."},
      {"  NEVER WRITE TO   Build\\Out.LOG  ", "never edit Build\\Out.LOG"},
      {"never modify a?b", "never edit a?b"},
      {"Never edit the tests", "Never edit the tests"},
      {"never edit README", "never edit README"},
      {"never edit .env", "never edit .env"},
      {"Never edit .env", "Never edit .env"},
      {"never edit", "never edit"},
      {"Never change \"\"", "Never change \"\""},
      {"never touch caf\xC3\xA9.txt", "never edit caf\xC3\xA9.txt"},
      {"Keep answers short.", "Keep answers short."},
      // The target keeps its own characters; a Kelvin sign stays one.
      {"Don't touch \xE2\x84\xAA.txt", "never edit \xE2\x84\xAA.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto out = chip_rules_text({{"k", c.text, false}});
    ASSERT_EQ(out.other.size(), 1u);
    EXPECT_TRUE(out.pinned.empty());
    EXPECT_EQ(out.other[0], (ChipRuleLine{c.line, "k"}));
  }
}

TEST(ChipRules, KeysOrderAndPins) {
  auto out = chip_rules_text({{"b", "rule b", true},
                              {"", "no key", false},
                              {"c", "old c", false},
                              {"a", "rule a", true},
                              {"c", "new c", false},
                              {"d", "rule d", false},
                              {"d", " \n\t", false},
                              {"B", "rule B", false}});
  EXPECT_EQ(out.pinned, (std::vector<ChipRuleLine>{{"rule a", "a"}, {"rule b", "b"}}));
  EXPECT_EQ(out.other, (std::vector<ChipRuleLine>{{"rule B", "B"}, {"new c", "c"}}));
}

TEST(ChipRules, LengthLimitCountsCharacters) {
  // "- " + text: 240 characters stay, 241 are dropped and leave the earlier rule.
  const std::string fits(238, 'x');
  const std::string too_long(239, 'x');
  auto out = chip_rules_text({{"k", "earlier", false}, {"k", too_long, false}});
  EXPECT_EQ(out.other, (std::vector<ChipRuleLine>{{"earlier", "k"}}));
  out = chip_rules_text({{"k", "earlier", false}, {"k", fits, false}});
  EXPECT_EQ(out.other, (std::vector<ChipRuleLine>{{fits, "k"}}));
  // Multi-byte characters count once each.
  std::string wide;
  for (int i = 0; i < 238; ++i) wide += "\xC3\xA9";
  out = chip_rules_text({{"k", wide, false}});
  EXPECT_EQ(out.other.size(), 1u);
  // A never-edit rule counts "- never edit " and " (pinned)" (22 characters) around its target.
  const std::string target = std::string(214, 'a') + ".txt";  // 218 + 22 = 240
  out = chip_rules_text({{"k", "never edit " + target, false}});
  EXPECT_EQ(out.other, (std::vector<ChipRuleLine>{{"never edit " + target, "k"}}));
  out = chip_rules_text({{"k", "earlier", false}, {"k", "never edit a" + target, false}});
  EXPECT_EQ(out.other, (std::vector<ChipRuleLine>{{"earlier", "k"}}));
}

}  // namespace
}  // namespace drav::relay
