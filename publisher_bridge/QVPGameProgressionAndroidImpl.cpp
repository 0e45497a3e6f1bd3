/*
 * Passes a completed mission's id to the native service manager, reached through the core's
 * internal interface; if either is missing, the call does nothing and reports nothing.
 */
#include "publisher_bridge/QVPAnalytics.h"

#include "publisher_bridge/IQVPCoreInternal.h"
#include "publisher_bridge/QVPCore.h"

namespace Wexmoor::QVPlugins {

using engine::native::NativeBridge;

void QVPGameProgressionAndroidImpl::CoreSetMissionCompletedId(std::string_view id) {
  auto* internal = dynamic_cast<IQVPCoreInternal*>(QVPCore::Impl());
  auto manager = internal ? internal->GetServiceManager() : nullptr;
  if (manager) NativeBridge::call(manager, "setMissionCompletedId", {std::string(id)});
}

}  // namespace Wexmoor::QVPlugins
