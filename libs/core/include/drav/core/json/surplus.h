#pragma once
// A per-record switch kept out of record.h: records whose too-long array form is bad text.
#include "drav/core/json/record.h"

namespace drav::json {

// From now on, an array form of `d` with more values than fields fails on the text path as
// "trailing characters" (syntax class), as a streaming reader sees it, wherever the record
// stands. Call it once where the description is built.
void refuse_surplus_as_syntax(const TypeDesc& d);
bool surplus_is_syntax(const TypeDesc& d);

}  // namespace drav::json
