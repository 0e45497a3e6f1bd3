/*
 * Declares one object that serves three interfaces, which lets QVPCore hold it as an
 * IQVPInternalService and reach the others by dynamic_cast. Two native references carry its state:
 * the communication object and the manager derived from it.
 */
#pragma once
// The phone path: the native layer reached through the engine's native bridge.
#include <optional>
#include <string>
#include <string_view>

#include "engine/native/native_bridge.h"
#include "publisher_bridge/IQVPCore.h"
#include "publisher_bridge/IQVPCoreInternal.h"
#include "publisher_bridge/IQVPInternalService.h"

namespace Wexmoor::QVPlugins {

class QVPCoreAndroidImpl : public IQVPInternalService, public IQVPCore, public IQVPCoreInternal {
 public:
  // Looked up by name at run time, so it must match the native class exactly, package included.
  static constexpr const char* kCommunicationInterface = "com.wexmoor.qvplugins.qvpcore.QVPCommunicationInterface";

  QVPCoreAndroidImpl();
  void Setup() override;
  bool OnBackPressed() override;
  bool IsConnectedToTheInternet() override;
  bool IsRemoteConfigExistAndEnabled() override;
  int GetSessionNumber() override;
  engine::native::NativeObjectRef GetServiceJavaObject(std::string_view getter) override;
  engine::native::NativeObjectRef GetCurrentActivity() override;
  engine::native::NativeObjectRef GetServiceManager() override;
  std::string GetPackageInfo() override;
  std::optional<std::string> GetConfigurationJson(std::string_view serviceName) override;

 private:
  engine::native::NativeObjectRef communication_;
  // Filled by the first successful GetServiceManager() and null until then.
  engine::native::NativeObjectRef service_manager_;
};

}  // namespace Wexmoor::QVPlugins
