/*
 * Runs a developer scene that signs in, fetches the cloud record, raises the player's level and
 * saves. The scene awaits Initialize, then raises the ready-to-fetch event, whose handler starts
 * the download. The fetched event brings the cloud record in through the plugin's cache, and the
 * handlers decide whether it replaces `data`, the one record that all operations share.
 * Subscriptions are made before the step that can raise their event, and the level goes up only
 * after the fetch has ended.
 */
#include "session_state/sample.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/support/json.h"
#include "engine/support/log.h"
#include "game_services/auth/Authenticator.h"
#include "game_services/auth/SignInSampleScene.h"
#include "game_services/auth/SocialPlatform.h"
#include "session_state/CloudEvents.h"
#include "session_state/qvp_event_reporter.h"

namespace Quillfen::GameServices::SessionState::Sample {

std::string DataSample::ToString() const {
  return playerName + " - level: " + std::to_string(level) + ", xp: (" + std::to_string(xp);
}

void to_json(engine::OrderedJson& j, const DataSample& value) {
  j = engine::OrderedJson{{"playerName", value.playerName}, {"level", value.level}, {"xp", value.xp}};
}

void from_json(const engine::OrderedJson& j, DataSample& value) {
  // Starts from a fresh record, so a field that is missing or of the wrong type gets its default
  // and not the value held before.
  value = DataSample{};
  if (auto it = j.find("playerName"); it != j.end() && it->is_string()) value.playerName = it->get<std::string>();
  if (auto it = j.find("level"); it != j.end() && it->is_number_integer()) value.level = it->get<int>();
  if (auto it = j.find("xp"); it != j.end() && it->is_number_integer()) value.xp = it->get<int>();
}

void LoggerSample::Log(LogLevel level, const std::string& message) {
  switch (level) {
    case LogLevel::Error: engine::log::error(std::string(LOG_TAG) + " [Error] " + message); break;
    case LogLevel::Warning: engine::log::warning(std::string(LOG_TAG) + " [Warning] " + message); break;
    default: engine::log::info(std::string(LOG_TAG) + " [" + LogLevelName(level) + "] " + message); break;
  }
}

// A failed run leaves _initialized false, so a later call tries again; after a success further
// calls return at once.
engine::Task<void> SessionStateSample::Initialize(std::shared_ptr<IEventReporter> eventReporter) {
  if (_initialized) co_return;
  std::string error;
  try {
    _inDevMode = devMode;
    SessionStateConfig config;
    config.ProfileTemplate = devMode ? ProfileDefs::Development : ProfileDefs::Production;
    config.EventReporter = std::move(eventReporter);
    if (enableCloud) {
      // Subscribed before the sign-in and set-up below, so events raised during either reach the
      // handlers.
      _firstFetch = CloudEvents::OnGameStateFetched().subscribe([this] { OnFirstFetch(); });
      _readyToFetch = CloudEvents::OnReadyToFetch().subscribe([this] { OnReadyToFetch(); });
      config.CloudProfileTemplate = ProfileDefs::Cloud;
      // The record's routes need a signed-in player; this also gives the request layer its sign-in.
      co_await GameServices::Support::Authenticator::Init();
    }
    // When the game's own start-up has already set the plugin up, Init is not run again; only the
    // cloud part is attached to the existing manager.
    if (!SessionStatePlugin::IsInitialized()) {
      SessionStatePlugin::Init(&config, nullptr, {});
    } else if (enableCloud) {
      SessionStatePlugin::GetManager().AttachCloudProfile(&config);
    }
    // Comes after Init or the attach, which may set the flag from the profile's default and would
    // otherwise override this.
    if (enableCloud) SessionStatePlugin::EnableCloudSave(true);
    _initialized = true;
    co_return;
  } catch (const std::exception& e) {
    error = e.what();
  }
  engine::log::error("[SessionStateSample] Initialization failed: " + error);
  engine::log::error(error);
}

// Save and Load call this first, so a change of devMode takes effect at the next operation.
// _inDevMode remembers the mode the last profile was chosen for.
void SessionStateSample::SwitchProfileIfNeeded() {
  if (devMode == _inDevMode) return;
  _inDevMode = devMode;
  SessionStatePlugin::SwitchProfile(devMode ? ProfileDefs::BatterySaver : ProfileDefs::Production);
}

// Only xp counts: 40 against 50 gives -1 whatever the levels are.
int SessionStateSample::CompareData(const DataSample& data1, const DataSample& data2) {
  if (data1.xp < data2.xp) return -1;
  if (data1.xp > data2.xp) return 1;
  return 0;
}

void SessionStateSample::ResultLine(const char* operation, bool succeeded) const {
  engine::log::info(std::string(operation) + " " + (smartMode ? "[smart mode] " : "") + ": " +
                    (succeeded ? "succeed" : "failed"));
}

void SessionStateSample::Save() {
  SwitchProfileIfNeeded();
  // The manager calls this only while cloud save is enabled. The values are fixed and do not come
  // from the record.
  ProfileExtractor<DataSample> extractor = [](const DataSample&) {
    auto profile = std::make_shared<PlayerProfile>("nick", "avatar");
    profile->AddProperty("xp", 64);
    return profile;
  };
  // An empty comparison makes the manager skip the check against its cached record; in smart mode
  // that record is loaded first if the cache was never filled.
  const bool ok = SessionStatePlugin::Save<DataSample>(
      triggerKey, &data, smartMode ? Comparison<DataSample>(&CompareData) : Comparison<DataSample>(), extractor);
  ResultLine("save", ok);
}

void SessionStateSample::Load() {
  SwitchProfileIfNeeded();
  // Smart mode passes the current record in, and the manager hands it back when no stored one is
  // taken, so the assignment below then changes nothing.
  std::shared_ptr<IDataInfo<DataSample>> result =
      smartMode ? SessionStatePlugin::Load<DataSample>(&data, &CompareData) : SessionStatePlugin::Load<DataSample>();
  if (!result) return ResultLine("load", false);
  if (result->Data()) data = *result->Data();
  ResultLine("load", true);
}

void SessionStateSample::Clear() { SessionStatePlugin::Clear(); }

void SessionStateSample::OnFirstFetch() {
  // Handles one fetch only. If that fetch came from CloudGetAsync, OnFetched is subscribed to it
  // as well.
  _firstFetch.reset();
  std::optional<DataSample> cloud = SessionStatePlugin::GetCachedCloudData<DataSample>();
  // A value-type payload comes back as a default record when there is no cloud text, so an empty
  // name also counts as no record.
  if (!cloud || cloud->playerName.empty()) {
    engine::log::warning("[SessionStateSample] Cloud fetch returned empty response.");
    return;
  }
  engine::OrderedJson json = *cloud;
  engine::log::info("[SessionStateSample] Cloud fetch response: " + json.dump());
  std::shared_ptr<IDataInfo<DataSample>> local = SessionStatePlugin::Load<DataSample>();
  // Compares with the stored record, not with `data`: local level 3 gives way to cloud level 5,
  // while equal levels keep the local one. Nothing is written to disk until the next Save.
  if (!local || !local->Data() || local->Data()->level < cloud->level) {
    data = *cloud;
    engine::log::info("[SessionStateSample] Local data updated from cloud.");
  }
}

void SessionStateSample::OnReadyToFetch() {
  _readyToFetch.reset();
  // The task is kept so that Run can await it.
  _readyFetch = CloudGetAsync();
}

engine::Task<void> SessionStateSample::CloudGetAsync() {
  if (!enableCloud) {
    engine::log::info("Cloud is disabled in the sample. Enable 'enableCloud' to test GET.");
    co_return;
  }
  // Subscribed before the request, so the event raised by its answer is not missed.
  _fetched = CloudEvents::OnGameStateFetched().subscribe([this] { OnFetched(); });
  co_await SessionStatePlugin::GetFromCloudAsync(triggerKey);
}

void SessionStateSample::OnFetched() {
  _fetched.reset();
  std::optional<DataSample> cloud = SessionStatePlugin::GetCachedCloudData<DataSample>();
  // Smart mode wants strictly more xp: 40 against 40 keeps the local record. Otherwise whatever
  // record the cache returns is taken.
  const bool take = cloud && (!smartMode || data.xp < cloud->xp);
  if (take) data = *cloud;
  ResultLine("cloud load", take);
}

void SessionStateSampleScene::start() { Run(); }

engine::Task<void> SessionStateSampleScene::Run() {
  co_await sample.Initialize(std::make_shared<QVPEventReporter>());
  // Initialize logs its standard exceptions and does not pass them on, so these two checks decide
  // whether the sample goes on.
  if (GameServices::Support::Authenticator::PlayerId().empty()) {
    engine::log::error("[SessionStateSample] The player is not signed in; the sample stops.");
    co_return;
  }
  if (!SessionStatePlugin::IsCloudSaveEnabled()) {
    engine::log::error("[SessionStateSample] Cloud save is not available; the sample stops.");
    co_return;
  }
  CloudEvents::RaiseReadyToFetch();
  // Awaited before the record changes; otherwise a late cloud record could overwrite the new
  // level.
  if (const auto& fetch = sample.ReadyFetch()) co_await *fetch;
  // A record saved without a name would be read as no record by OnFirstFetch.
  if (sample.data.playerName.empty()) sample.data.playerName = "sample player";
  sample.data.level += 1;
  sample.data.xp += 10;
  engine::log::info("[SessionStateSample] Level up: " + sample.data.ToString());
  sample.Save();
}

namespace {

void build(engine::Scene&) {
  engine::Object* host = engine::create_object("SessionStateSample");
  auto* scene = host->add_component<SessionStateSampleScene>();
  // Has to be set before Initialize, which reads it to choose the cloud path.
  scene->sample.enableCloud = true;
  std::optional<engine::Json> json = GameServices::Sample::ReadSampleSettings("sessionStateSample");
  if (!json) {
    engine::log::error("SessionStateSample: no \"sessionStateSample\" configuration section; the sample has no platform account");
    return;
  }
  GameServices::Internal::Auth::SocialPlatform::SetProvider(
      std::make_shared<GameServices::Internal::Auth::ScriptedSocialPlatform>(json->value("platformUserId", ""),
                                                                            json->value("serverCode", "")));
}

}  // namespace

void register_session_state_sample_scene() { engine::SceneRegistry::add(kSessionStateSampleScene, build); }

}  // namespace Quillfen::GameServices::SessionState::Sample
