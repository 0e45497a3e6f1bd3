#pragma once
// The stand-in for the phone's native service layer, behind the engine's native bridge.
//
// It answers the classes and methods that the service wrappers call (the communication
// interface "com.wexmoor.qvplugins.qvpcore.QVPCommunicationInterface", its service manager and
// the service objects it hands out, and the app launcher
// "com.wexmoor.qvplugins.qvpcore.common.QVPAppLauncher"), and sends back engine messages to the
// hidden object "QVPluginsGameObject" on a later frame, as a phone would:
//   - after the first setup(): OnNewQVPSession, RemoteConfigReady (the remote values as a JSON
//     object), onRemoteFetchCompleted {"fetchSucceeded"}, OnReceivedInstallationId
//     {"installationId"}, then OnRewardedAdsReady {"loaded","error","location":"default"},
//     OnInterstitialLoaded {"loaded"} and OnRemoteConsentModeReady {"consentFormType":"NONE"};
//   - after a shown rewarded video: OnRewardedAdsShown, then exactly one OnRewardedAdsClosed
//     {"shouldReward", revenue record}; after a shown interstitial: OnInterstitialShown, then
//     exactly one OnInterstitialClosed {revenue record};
//   - banners: OnBannersStatusChange {"adHeight"} after show and hide;
//   - promotion stand: OnPromotionClosed; privacy settings: OnPrivacySettingsPopUpClosed;
//   - the settings' timeline, counted from the set-up: messages to send, answers to change.
// What it answers comes from NativeSettings; every call and message goes to its journal.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/native/native_bridge.h"
#include "engine/support/json.h"
#include "stand_ins/native/native_journal.h"
#include "stand_ins/native/native_objects.h"
#include "stand_ins/native/native_settings.h"

namespace stand_ins {

class NativeServiceLayer : public engine::native::NativeLayer, public std::enable_shared_from_this<NativeServiceLayer> {
 public:
  static constexpr const char* kReceiverObject = "QVPluginsGameObject";
  static constexpr const char* kCommunicationInterface = "com.wexmoor.qvplugins.qvpcore.QVPCommunicationInterface";
  static constexpr const char* kAppLauncher = "com.wexmoor.qvplugins.qvpcore.common.QVPAppLauncher";

  static std::shared_ptr<NativeServiceLayer> create(NativeSettings settings = {}, const std::filesystem::path& journal_path = {});
  ~NativeServiceLayer() override;

  std::shared_ptr<engine::native::NativeClass> find_class(std::string_view name) override;

  NativeSettings& settings() { return settings_; }
  NativeJournal& journal() { return journal_; }

  // Sends an engine message to the receiver object after the delay (at least one frame).
  // `then` runs right after the message was handed to the engine. With an empty `method` no
  // message is sent and only `then` runs.
  void send(std::string method, std::string arg, NativeDelay delay = NativeDelay::frames(1),
            std::function<void()> then = nullptr);
  std::size_t pending_messages() const { return pending_.size(); }

  // What the layer was told, for tests and the transcript.
  const engine::OrderedJson& extras() const { return extras_; }
  const engine::OrderedJson& user_properties() const { return user_properties_; }
  bool fetch_completed() const { return fetch_completed_; }
  bool banner_showing() const { return banner_showing_; }
  int ads_showing() const { return ads_showing_; }

 private:
  class Scheduler;
  struct Pending {
    std::string method;
    std::string arg;
    NativeDelay delay;
    bool anchored = false;
    std::int64_t from_frame = 0;
    double from_time = 0;
    std::function<void()> then;
    std::uint64_t seq = 0;
  };

  explicit NativeServiceLayer(NativeSettings settings, const std::filesystem::path& journal_path);
  void build();
  std::shared_ptr<StandInObject> make_object(std::string class_name);
  void attach();
  void pump();
  bool due(Pending& p, const engine::TimeState& t);

  // Behaviours.
  void on_setup();
  // The settings' timeline, counted from now (the set-up).
  void schedule_timeline();
  engine::native::NativeValue show_rewarded(const std::string& location);
  engine::native::NativeValue show_interstitial(const std::string& location);
  std::string remote_config_json() const;
  void write_files();
  static std::string revenue_record_json(engine::OrderedJson head);

  NativeSettings settings_;
  NativeJournal journal_;
  std::unique_ptr<Scheduler> scheduler_;
  engine::Engine* attached_ = nullptr;
  std::vector<Pending> pending_;
  std::uint64_t next_seq_ = 1;
  std::uint64_t next_object_id_ = 1;

  std::map<std::string, std::shared_ptr<StandInClass>, std::less<>> classes_;
  std::shared_ptr<StandInObject> communication_;
  std::shared_ptr<StandInObject> service_manager_;
  std::map<std::string, std::shared_ptr<StandInObject>, std::less<>> services_;  // by getter name
  std::shared_ptr<StandInObject> configuration_;

  bool setup_done_ = false;
  bool fetch_completed_ = false;
  bool banner_showing_ = false;
  int ads_showing_ = 0;
  engine::OrderedJson extras_ = engine::OrderedJson::object();
  engine::OrderedJson user_properties_ = engine::OrderedJson::object();
};

// Reads the settings file (see NativeSettings), makes the stand-in layer with its journal and
// installs it behind the engine's native bridge, so the service layer runs its phone path. With
// "platform": "desktop" in the settings no layer is installed (the bridge is left empty, so the
// service layer runs its desktop stub) and null is returned. Empty paths mean: the defaults, and
// a journal kept in memory only.
std::shared_ptr<NativeServiceLayer> install_native_layer(const std::filesystem::path& settings_path,
                                                         const std::filesystem::path& journal_path);
// Removes whatever native layer is installed.
void uninstall_native_layer();

}  // namespace stand_ins
