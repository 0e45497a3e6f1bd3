/*
 * Declares the analytics wrapper and the game progression wrapper, both built as static classes
 * over an interface whose implementation sits in a private static pointer beside a "made" flag.
 * QVPAnalytics sends through IAnalytics and receives through its nested delegate, which raises the
 * events inherited from QVPAnalyticsEvents. QVPGameProgression keeps level and mission values in
 * static members and takes mission starts and completions through FirebaseEvents. As this state is
 * static, it lasts for the whole process unless Reset() is called.
 */
#pragma once
// The analytics wrapper (events to analytics targets, remote values, user properties and the
// remote-configuration events of the native side) and the game-progression mission events.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/event.h"
#include "engine/native/native_bridge.h"
#include "engine/support/boxed.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPEvents.h"
#include "publisher_bridge/QVPReceiver.h"

namespace Wexmoor::QVPlugins {

// What an analytics back end has to offer. QVPAnalytics owns and deletes its implementation
// through a pointer to this type, hence the virtual destructor.
class IAnalytics {
 public:
  virtual ~IAnalytics() = default;
  virtual void LogEvent(std::int64_t targets, std::string_view eventName, const engine::BoxedMap* eventParams, bool timed,
                        bool qvpInternal) = 0;
  // Optional for implementations: the default does nothing, and neither of the two declared below
  // overrides it.
  virtual void EndLogEvent(std::string_view /*eventName*/) {}
  virtual void AddExtras(const engine::BoxedMap* extras) = 0;
  virtual void RemoveExtras(const std::vector<std::string>& keys) = 0;
  // Returns a plain string, so a key without a value cannot be told from one whose value is empty.
  virtual std::string GetRemoteStringSync(std::string_view key) = 0;
  virtual bool IsRemoteFetchComplete() = 0;
  virtual void SetUserProperties(std::string_view json) = 0;
  // JSON text which QVPAnalytics::GetUserProperties parses; nullopt when there is no text to give.
  virtual std::optional<std::string> GetUserProperties() = 0;
  // json is one serialized object whose values QVPAnalytics has already checked and typed.
  virtual void RestoreUserProperties(std::string_view accountId, std::string_view json) = 0;
};

// Used when the analytics switch is off: logs events, answers nothing.
class QVPAnalyticsEditorImpl : public IAnalytics {
 public:
  void LogEvent(std::int64_t targets, std::string_view eventName, const engine::BoxedMap* eventParams, bool timed,
                bool qvpInternal) override;
  void AddExtras(const engine::BoxedMap*) override {}
  void RemoveExtras(const std::vector<std::string>&) override {}
  // A caller that needs a usable setting must have its own default, since empty text is the answer
  // for every key here.
  std::string GetRemoteStringSync(std::string_view) override { return ""; }
  bool IsRemoteFetchComplete() override { return false; }
  void SetUserProperties(std::string_view) override {}
  // A valid JSON object and not nullopt, so the caller receives one marker pair where it would
  // otherwise see a failure.
  std::optional<std::string> GetUserProperties() override { return std::string("{\"userPropertiesInEditorMode\":\"disabled\"}"); }
  void RestoreUserProperties(std::string_view, std::string_view) override {}
};

// Forwards to the native analytics service. While that service cannot be had, commands are dropped
// and queries answer with empty text, false or nullopt.
class QVPAnalyticsAndroidImpl : public IAnalytics {
 public:
  void LogEvent(std::int64_t targets, std::string_view eventName, const engine::BoxedMap* eventParams, bool timed,
                bool qvpInternal) override;
  void AddExtras(const engine::BoxedMap* extras) override;
  void RemoveExtras(const std::vector<std::string>& keys) override;
  std::string GetRemoteStringSync(std::string_view key) override;
  bool IsRemoteFetchComplete() override;
  void SetUserProperties(std::string_view json) override;
  std::optional<std::string> GetUserProperties() override;
  void RestoreUserProperties(std::string_view accountId, std::string_view json) override;

 private:
  engine::native::NativeObjectRef Service();
  // Kept from the first successful fetch for the life of this object; QVPAnalytics::Reset()
  // releases it together with the object.
  engine::native::NativeObjectRef service_;
};

class QVPAnalytics : public QVPAnalyticsEvents {
 public:
  // Target used by the LogEvent overload that takes none. QVPAnalyticsCore::SendCustomEvent passes
  // the same number as a literal, so the two have to change together.
  static constexpr std::int64_t kFirebase = 4;

  static void LogEvent(std::int64_t targets, std::string_view eventName, const engine::BoxedMap* eventParams, bool timed,
                       bool qvpInternal);
  static void LogEvent(std::string_view eventName, const engine::BoxedMap* eventParams, bool timed, bool qvpInternal);
  static void AddExtras(const engine::BoxedMap* extras);
  static void RemoveExtras(const std::vector<std::string>& keys);
  static void SetUserProperties(std::string_view json);
  // The remote value of the key: the local override when one is set, else the native side's.
  // None only for an override entry that is not text.
  static std::optional<std::string> GetStringValue(std::string_view key);
  static bool IsRemoteFetchComplete();
  static std::optional<std::vector<std::pair<std::string, std::string>>> GetUserProperties();
  static void RestoreUserProperties(std::string_view accountId,
                                    const std::vector<std::pair<std::string, std::string>>& properties);

  // The local override table (empty in this program).
  static std::unique_ptr<engine::BoxedMap> _overrideConfig;

  // The class keeps ownership. The pointer can be null and dangles after Reset(), so fetch it for
  // each use and do not store it.
  static IAnalytics* Impl();
  static void Reset();

  // Receives native messages and turns them into the static events of QVPAnalytics. A message may
  // come without text, as nullopt, and each handler has to allow for that.
  class AnalyticsDelegate : public QVPReceiver {
   public:
    AnalyticsDelegate();
    void RemoteConfigReady(const std::optional<std::string>& message);
    void onRemoteFetchCompleted(const std::optional<std::string>& message);
    void OnReceivedInstallationId(const std::optional<std::string>& message);
    void onRemoteValueProviderReady(const std::optional<std::string>& message);
    void onRequestValueComplete(const std::optional<std::string>& message);
    void onRequestValueDictionaryComplete(const std::optional<std::string>& message);
    void OnDDNALogEventCalled(const std::optional<std::string>& message);
    void OnGotGeoCode(const std::optional<std::string>& message);
  };

 private:
  static std::unique_ptr<IAnalytics> _impl;
  static bool _implMade;
};

class IQVPGameProgression {
 public:
  virtual ~IQVPGameProgression() = default;
  virtual void PopUpMgrSetLevel(int level) = 0;
  virtual void CoreSetMissionCompletedId(std::string_view id) = 0;
};

class QVPGameProgressionAndroidImpl : public IQVPGameProgression {
 public:
  // Has no effect in this implementation, so do not count on a level change reaching the native
  // side through it.
  void PopUpMgrSetLevel(int) override {}
  void CoreSetMissionCompletedId(std::string_view id) override;
};

// Level and mission values are public and static: one shared state that any code can write.
// InternalInit() has to run before currentLevel holds the stored level.
class QVPGameProgression {
 public:
  static constexpr const char* kLevelPref = "qvpGameProgressionLevel";

  static int currentLevel;
  static std::string currentMissionId;
  static std::string currentMissionIdNewApi;
  static engine::BoxedMap miniMissionParams;

  // Reads the level from the stored preferences; run by the core's set-up.
  static void InternalInit();
  static IQVPGameProgression* Impl();
  static void Reset();

  class FirebaseEvents {
   public:
    // The map is not const, so the callee is free to change it. QVPAnalyticsCore passes its own
    // firebaseParameters, which it clears and refills before each call, so additions do not carry
    // over.
    static void MissionStarted(int missionID, engine::BoxedMap* additionalParams);
    static void MissionComplete(engine::BoxedMap* additionalParams);
  };

 private:
  static std::unique_ptr<IQVPGameProgression> _impl;
  static bool _implMade;
};

}  // namespace Wexmoor::QVPlugins
