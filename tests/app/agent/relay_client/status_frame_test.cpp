#include "agent/relay_client/wire/status_frame.h"

#include <gtest/gtest.h>

#include "app/agent/relay_client/frame_checks.h"

namespace {

using namespace drav;
using namespace drav::relay;
using drav::test::check_text_verdicts;
using drav::test::reads_as;

TEST(StatusFrame, VariantsAndFieldRules) {
  check_text_verdicts<relay::Status>({
      {R"({"status":"router","model":"m"})", reads_as(R"({"status":"router","model":"m","provider":"","reason":""})")},
      {R"({"model":"m","status":"meta","provider":"p"})", reads_as(R"({"status":"meta","model":"m","provider":"p"})")},
      {R"({"status":6,"ratio_bits":1065353216})", reads_as(R"({"status":"calibration","ratio_bits":1065353216})")},
      {R"({"status":"memory_saved","count":4294967295})", reads_as(R"({"status":"memory_saved","count":4294967295})")},
      {R"({"status":"refusal","http":429,"message":"slow"})", reads_as(R"({"status":"refusal","http":429,"message":"slow"})")},
      {R"({"status":"compacted","rows":3,"saved_tokens":5000000000})", reads_as(R"({"status":"compacted","rows":3,"saved_tokens":5000000000})")},
      {R"({"status":"billing","subject":"auth_off"})", reads_as(R"({"status":"billing","subject":"auth_off"})")},
      {R"({"status":"plan_mode","on":false})", reads_as(R"({"status":"plan_mode","on":false})")},
      {R"({"status":"memory_recalled","items":[]})", reads_as(R"({"status":"memory_recalled","items":[]})")},
      {R"({"status":"memory_recalled","items":[["s","2d",100]]})",
       reads_as(R"({"status":"memory_recalled","items":[{"snippet":"s","age":"2d","similarity_pct":100}]})")},
      {R"({"status":"notice","message":"hi","model":"m","count":1,"zz":{}})", reads_as(R"({"status":"notice","message":"hi"})")},
      {R"(["router","m"])", reads_as(R"({"status":"router","model":"m","provider":"","reason":""})")},
      {R"({"status":"router"})", "missing field `model`"},
      {R"({"status":"meta","model":"m"})", "missing field `provider`"},
      {R"({"status":"router","model":"m","provider":null})", "invalid type: null"},
      {R"({"status":"Router","model":"m"})", "unknown variant `Router`"},
      {R"({"status":"NOTICE","message":"m"})", "unknown variant `NOTICE`"},
      {R"({"status":13})", "invalid value"},
      {R"({"model":"m"})", "missing field `status`"},
      {R"({"status":"notice","status":"notice","message":"m"})", "duplicate field `status`"},
      {R"({"status":"notice","message":"a","message":"b"})", "duplicate field `message`"},
      {R"({"status":"plan_mode","on":1})", "invalid type"},
      {R"({"status":"plan_mode","on":"true"})", "invalid type"},
      {R"({"status":"memory_saved","count":4294967296})", "invalid value"},
      {R"({"status":"memory_saved","count":-1})", "invalid value"},
      {R"({"status":"memory_saved","count":3.0})", "invalid type"},
      {R"({"status":"memory_saved","count":"3"})", "invalid type"},
      {R"({"status":"refusal","http":65536,"message":"m"})", "invalid value"},
      {R"({"status":"compacted","rows":5000000000,"saved_tokens":1})", "invalid value"},
      {R"({"status":"memory_recalled","items":[{"snippet":"s","age":"a"}]})", "missing field `similarity_pct`"},
      {R"({"status":"memory_recalled","items":[{"snippet":"s","age":"a","similarity_pct":256}]})", "invalid value"},
      {R"({"status":"billing","subject":"METERED"})", "unknown variant `METERED`"},
      {R"({"status":"billing","subject":""})", "unknown variant ``"},
      {R"(["meta","m"])", "invalid length"},
      {R"(["router","m","p","r","x"])", ""},
  });
}

TEST(StatusFrame, CalibrationRatioIsTheSingleBitPattern) {
  EXPECT_EQ((status::Calibration{1065353216}.ratio()), 1.0f);
  EXPECT_EQ((status::Calibration{1067450368}.ratio()), 1.25f);
}

}  // namespace
