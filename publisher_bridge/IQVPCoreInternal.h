/*
 * Interface to the native side of the core, handing out object references for services, the
 * activity and the service manager, plus package and configuration text.
 */
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "engine/native/native_bridge.h"

namespace Wexmoor::QVPlugins {

class IQVPCoreInternal {
 public:
  virtual ~IQVPCoreInternal() = default;
  // Users must be ready for a null reference.
  virtual engine::native::NativeObjectRef GetServiceJavaObject(std::string_view getter) = 0;
  virtual engine::native::NativeObjectRef GetCurrentActivity() = 0;
  virtual engine::native::NativeObjectRef GetServiceManager() = 0;
  virtual std::string GetPackageInfo() = 0;
  // The JSON text of a named configuration section, or none.
  virtual std::optional<std::string> GetConfigurationJson(std::string_view serviceName) = 0;
};

}  // namespace Wexmoor::QVPlugins
