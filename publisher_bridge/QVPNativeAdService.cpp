/*
 * Looks up a native service object by its getter name and keeps it once found; a failed lookup is
 * logged and tried again on the next call.
 */
#include "publisher_bridge/QVPNativeAdService.h"

#include "engine/support/log.h"
#include "publisher_bridge/QVPCore.h"

namespace Wexmoor::QVPlugins {

using engine::native::NativeObjectRef;

NativeObjectRef QVPNativeAdService::Get() {
  if (!object_) {
    object_ = QVPCore::GetServiceJavaObject(getter_);
    if (!object_) engine::log::error(failure_line_);
  }
  return object_;
}

}  // namespace Wexmoor::QVPlugins
