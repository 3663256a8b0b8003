// Any text typed into the custom amount: a valid amount is within $5.00 … $500.00, writing it
// back as dollars and cents reads the same amount, and its credits follow the rate table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "app/settings_view/billing.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::app;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const AmountCheck check = parse_custom_amount(text);
  (void)strip_spaces_and_commas(text);
  if (const auto* valid = std::get_if<amount_check::Valid>(&check)) {
    const std::int64_t cents = valid->cents;
    fuzz::check(cents >= 500 && cents <= 50000);
    const AmountCheck again = parse_custom_amount(fmt::format("${}.{:02}", cents / 100, cents % 100));
    fuzz::check(std::holds_alternative<amount_check::Valid>(again) && std::get<amount_check::Valid>(again).cents == cents);
    const std::int64_t credits = custom_amount_credits(cents);
    fuzz::check(credits >= 200 && credits <= 32500);
  } else if (const auto* bad = std::get_if<amount_check::Invalid>(&check)) {
    fuzz::check(!bad->message.empty());
  }
  return 0;
}
