#pragma once
// A native ad service object by getter name, fetched once it exists.
#include "engine/native/native_bridge.h"

namespace Wexmoor::QVPlugins {

class QVPNativeAdService {
 public:
  QVPNativeAdService(const char* getter, const char* failure_line) : getter_(getter), failure_line_(failure_line) {}
  engine::native::NativeObjectRef Get();

 private:
  const char* getter_;
  const char* failure_line_;
  engine::native::NativeObjectRef object_;
};

}  // namespace Wexmoor::QVPlugins
