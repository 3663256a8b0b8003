#include "agent/relay_client/wire/records/surface_op.h"

namespace drav::relay {

namespace surface_op {
const json::TypeDesc& json_desc(json::Tag<Replace>) {
  static const json::TypeDesc d = json::record<Replace>("Replace")
                                      .field<&Replace::start>("start")
                                      .field<&Replace::end>("end")
                                      .field<&Replace::shadows>("shadows")
                                      .done();
  return d;
}
}  // namespace surface_op

const json::TypeDesc& json_desc(json::Tag<SurfaceOp>) {
  static const json::TypeDesc d = json::tagged<SurfaceOp>("SurfaceOp", "op")
                                      .unit<0>("append")
                                      .fields<1>("replace")
                                      .unit<2>("none")
                                      .done();
  return d;
}

}  // namespace drav::relay
