#pragma once
// The core of the service layer's static wrappers: one-time set-up, the platform implementation
// that carries calls to the native side (the native bridge on the phone, a desktop stub
// elsewhere), the hidden object "QVPluginsGameObject" on which native callbacks arrive, and the
// pause coordination that tells the game when an ad covers it.
#include <array>
#include <memory>
#include <string_view>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/native/native_bridge.h"
#include "publisher_bridge/IQVPInternalService.h"
#include "publisher_bridge/QVPEvents.h"
#include "publisher_bridge/QVPIncludedServices.h"
#include "publisher_bridge/QVPSoundMgr.h"

namespace Wexmoor::QVPlugins {

class QVPCore : public QVPCoreEvents {
 public:
  static constexpr const char* kGameObjectName = "QVPluginsGameObject";
  static const std::array<const char*, 18> CLASS_LIST;

  static void Setup();
  static bool OnBackPressed();
  static bool IsConnectedToTheInternet();
  // The platform implementation, made on first use: the native bridge when a native layer is
  // there, the desktop stub otherwise.
  static IQVPInternalService* Impl();
  // The native side's service object for a getter name ("getAnalytics", ...); null off the phone.
  static engine::native::NativeObjectRef GetServiceJavaObject(std::string_view getter);
  // Whether calls go to a native layer (the phone) rather than the desktop stub.
  static bool IsNativePlatform();

  // The switches asset loaded by Setup; null when neither resource exists (all on).
  static const QVPIncludedServices* IncludedServices();
  // The hidden receiver object, made on first need.
  static engine::Object* GameObject();
  static QVPSoundMgr& SoundMgr();
  static bool IsInitialized() { return _initialized; }

  // Forgets the set-up, the implementation and the pause map (a new run of the layer).
  static void Reset();

 private:
  static bool _initialized;
  static std::shared_ptr<QVPIncludedServices> _includedServices;
  static std::unique_ptr<IQVPInternalService> _impl;
  static std::unique_ptr<QVPSoundMgr> _soundMgr;
  static engine::Ref<engine::Object> _gameObject;
};

// Forgets every static state of the service layer: set-up, implementations, pending callbacks
// and handlers (a new run of the layer; tests start each case with it).
void reset_service_layer();

}  // namespace Wexmoor::QVPlugins
