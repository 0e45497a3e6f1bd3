#pragma once
// Off the phone: configuration sections from the streaming assets, always connected.
#include <optional>
#include <string>
#include <string_view>

#include "engine/native/native_bridge.h"
#include "publisher_bridge/IQVPCore.h"
#include "publisher_bridge/IQVPCoreInternal.h"
#include "publisher_bridge/IQVPInternalService.h"

namespace Wexmoor::QVPlugins {

class QVPCoreDesktopImpl : public IQVPInternalService, public IQVPCore, public IQVPCoreInternal {
 public:
  void Setup() override;
  bool OnBackPressed() override;
  bool IsConnectedToTheInternet() override { return true; }
  bool IsRemoteConfigExistAndEnabled() override { return false; }
  int GetSessionNumber() override { return 0; }
  engine::native::NativeObjectRef GetServiceJavaObject(std::string_view) override { return nullptr; }
  engine::native::NativeObjectRef GetCurrentActivity() override { return nullptr; }
  engine::native::NativeObjectRef GetServiceManager() override { return nullptr; }
  std::string GetPackageInfo() override { return {}; }
  // The streaming-assets file "qvp/configurations/" + name + ".json" as text, or none.
  std::optional<std::string> GetConfigurationJson(std::string_view serviceName) override;
};

}  // namespace Wexmoor::QVPlugins
