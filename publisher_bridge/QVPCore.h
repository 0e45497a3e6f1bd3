#pragma once
// The core of the service layer's static wrappers: one-time set-up, the platform implementation
// that carries calls to the native side (the native bridge on the phone, a desktop stub
// elsewhere), the hidden object "QVPluginsGameObject" on which native callbacks arrive, and the
// pause coordination that tells the game when an ad covers it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/native/native_bridge.h"
#include "engine/support/boxed.h"
#include "engine/support/json.h"
#include "publisher_bridge/QVPSupport.h"

namespace Wexmoor::QVPlugins {

// The service switches asset ("qvpIncludedServices", else "qvpIncludedServices_gp").
struct QVPIncludedServices {
  bool appsFlyer = true;
  bool adjust = true;
  bool analytics = true;
  bool banners = true;
  bool interstitials = true;
  bool rvs = true;
  bool crashTool = true;
  bool privacySettings = true;
  bool rateUs = true;
  bool openAds = true;
  bool rvInter = true;
  bool promotion = true;
  bool facebook = true;
  bool social = true;
  bool pushNotifications = true;
};

// Marker of the platform implementation.
class IQVPInternalService {
 public:
  virtual ~IQVPInternalService() = default;
};

class IQVPCore {
 public:
  virtual ~IQVPCore() = default;
  virtual void Setup() = 0;
  virtual bool OnBackPressed() = 0;
  virtual bool IsConnectedToTheInternet() = 0;
  virtual bool IsRemoteConfigExistAndEnabled() = 0;
  virtual int GetSessionNumber() = 0;
  virtual std::string GetEventFromLog(std::string_view /*eventName*/) { return {}; }
  virtual void WriteEventToEventsFileHandler(std::string_view /*eventName*/) {}
};

class IQVPCoreInternal {
 public:
  virtual ~IQVPCoreInternal() = default;
  virtual engine::native::NativeObjectRef GetServiceJavaObject(std::string_view getter) = 0;
  virtual engine::native::NativeObjectRef GetCurrentActivity() = 0;
  virtual engine::native::NativeObjectRef GetServiceManager() = 0;
  virtual std::string GetPackageInfo() = 0;
  // The JSON text of a named configuration section, or none.
  virtual std::optional<std::string> GetConfigurationJson(std::string_view serviceName) = 0;
};

// The phone path: the native layer reached through the engine's native bridge.
class QVPCoreAndroidImpl : public IQVPInternalService, public IQVPCore, public IQVPCoreInternal {
 public:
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
  engine::native::NativeObjectRef service_manager_;
};

// Off the phone: configuration sections from the streaming assets, always connected.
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

// Pause bookkeeping: which ad surfaces currently cover the game.
class QVPSoundMgr {
 public:
  enum class Caller { INTERSTITIAL = 0, REWARDED_ADS = 1, BANNERS = 2, OPEN_ADS = 3, REWARDED_INTER = 4 };
  static const char* CallerName(Caller caller);

  void PauseGameMusic(bool pause, Caller caller);
  const std::vector<std::pair<Caller, bool>>& Entries() const { return entries_; }

 private:
  std::vector<std::pair<Caller, bool>> entries_;  // in the order the callers first reported
};

class QVPCore {
 public:
  static constexpr const char* kGameObjectName = "QVPluginsGameObject";
  static const std::array<const char*, 18> CLASS_LIST;

  static engine::Event<bool> PauseGameMusicEvent;
  static engine::Event<> OnNewQVPSessionEvent;
  static engine::Event<const engine::Boxed&> OnRemoteConfigUpdateEvent;  // a map, or null
  static engine::Event<> OnPopupShownEvent;
  static engine::Event<> OnPopupClosedEvent;
  static engine::Event<bool> OnShouldAskForIDFA;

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

// Base of the message receivers on "QVPluginsGameObject": each message names a method that
// takes the native side's text (or none).
class QVPReceiver : public engine::Component {
 protected:
  template <class C>
  void Receive(std::string name, void (C::*fn)(const std::optional<std::string>&)) {
    C* self = static_cast<C*>(this);
    register_method(std::move(name), [self, fn](const engine::MethodArg& arg) { (self->*fn)(native_message(arg)); });
  }
  static std::optional<std::string> native_message(const engine::MethodArg& arg);
};

// The small component on the receiver object: logs focus and pause changes and raises them.
class QVPGameObject : public engine::Component {
 public:
  static engine::Event<bool> OnApplicationFocusEvent;
  static engine::Event<bool> OnApplicationPauseEvent;
  void on_application_focus(bool focus) override;
  void on_application_pause(bool pause) override;
};

class CoreDelegate : public QVPReceiver {
 public:
  CoreDelegate();
  void OnNewQVPSession(const std::optional<std::string>& message);
  void OnRemoteConfigUpdate(const std::optional<std::string>& message);
  void OnPopupShown(const std::optional<std::string>& message);
  void OnPopupClosed(const std::optional<std::string>& message);
};

// Attribution service of the native side.
class QVPAppsFlyer {
 public:
  static engine::Event<const engine::Json&> OnInstallAttribution;
  static void LogEvent(std::string_view eventName, const engine::BoxedMap* eventParams);

  class AppsFlyerDelegate : public QVPReceiver {
   public:
    AppsFlyerDelegate();
    void AppsFlyerInstallationReceived(const std::optional<std::string>& message);
  };
};

// Native popup manager.
class QVPPopupMgr {
 public:
  static bool ShouldShow(std::string_view source);
};

class QVPFirebaseEchoAgent : public QVPReceiver {
 public:
  static engine::Event<const std::string&, const engine::BoxedMap&> FirebaseLogEvent;
  QVPFirebaseEchoAgent();
  void CallFirebaseLogEvent(const std::optional<std::string>& message);
  void SetInstanceIdFirebase(const std::optional<std::string>& message);
};

class QVPOnDemandsResources {
 public:
  struct DownloadResult {
    bool success = false;
    std::int64_t errorCode = 0;
  };
  struct Request {
    std::string bundleName;
    bool loadBundle = false;
    std::function<void(const DownloadResult&)> onDone;
  };
  static std::vector<Request>& PendingRequests();

  class OnDemandResourcesDelegate : public QVPReceiver {
   public:
    OnDemandResourcesDelegate();
    void OnODRInstalled(const std::optional<std::string>& message);
    void OnODRFailed(const std::optional<std::string>& message);

   private:
    void Complete(const std::string& bundle, const DownloadResult& result);
  };
};

// Forgets every static state of the service layer: set-up, implementations, pending callbacks
// and handlers (a new run of the layer; tests start each case with it).
void reset_service_layer();

}  // namespace Wexmoor::QVPlugins
