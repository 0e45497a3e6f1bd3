/*
 * Keeps one live copy of the game's record and decides when it goes to the session state. The
 * first Instance call builds a host object, loads the record and upgrades it if needed. After that
 * StoragePrefs changes the record and sets the dirty flag, and the frame update saves it, waiting
 * between attempts while saving fails. Destruction saves once more.
 */
#include "foundation/storage/StorageManager.h"

#include "engine/core/engine.h"
#include "engine/storage/prefs.h"
#include "engine/support/format.h"
#include "engine/support/log.h"
#include "foundation/storage/StoragePrefs.h"
#include "session_state/session_state_plugin.h"

namespace Game::Storage {

using Quillfen::GameServices::SessionState::SessionStatePlugin;

engine::Ref<StorageManager> StorageManager::_instance;

namespace {
constexpr const char* kSaveTrigger = "OnCriticalProgress";
constexpr const char* kMysteryBoxProgress = "mystery_box_progress";
}  // namespace

// Calls made during CreationSequence come back here through StoragePrefs and have to find the live
// manager; otherwise each would create another host and start the load again.
StorageManager& StorageManager::Instance() {
  if (StorageManager* live = _instance.get()) return *live;
  engine::Engine& engine = engine::Engine::get();
  engine::Object* host = engine.create_object("_StorageManager");
  engine.keep_across_loads(host);
  StorageManager* manager = host->add_component<StorageManager>();
  _instance = manager;  // registered first: the upgrade reads through StoragePrefs
  manager->CreationSequence();
  return *manager;
}

bool StorageManager::HasInstance() { return _instance.alive(); }

void StorageManager::CreationSequence() {
  auto info = SessionStatePlugin::Load<StorageData>(nullptr, {});
  if (info && info->Data().has_value()) _data = *info->Data();
  else _data = StorageData{};

  // A version above VERSION gets past this test, but the upgrader refuses it, so the record is
  // kept as loaded and is not saved here.
  if (_data.version == VERSION) return;
  std::vector<std::unique_ptr<IStorageDataUpgrader>> upgraders;
  upgraders.push_back(std::make_unique<DataUpgrader_0To1>());
  bool upgraded = false;
  for (auto& upgrader : upgraders) upgraded |= upgrader->Upgrade(_data);
  if (upgraded) {
    engine::log::info(engine::format_text("StorageManager: Upgraded data to version {0}", VERSION));
    // Stamped before the save so that the stored copy carries version 1 and the next start skips
    // the upgrade.
    _data.version = VERSION;
    Save();
  }
}

bool StorageManager::Save() {
  SessionStatePlugin::Save<StorageData>(kSaveTrigger, _data, DataComparison());
  // The status describes the latest save, so it is read straight after it.
  return !Quillfen::GameServices::SessionState::Internal::IsFailed(SessionStatePlugin::GetManager().LastSaveStatus());
}

void StorageManager::SaveDataIfNeeded() {
  if (!_isDataDirty) return;
  // A save that failed (not one refused by rule) keeps the record dirty and is tried again, at
  // most once every few seconds of real time, so a passing fault loses nothing.
  const double now = engine::Time::realtime();
  if (_retryAt > 0 && now < _retryAt) return;
  if (Save()) {
    _isDataDirty = false;
    _retryAt = 0;
  } else {
    // A failure at 100.0 seconds blocks attempts until 103.0. The dirty flag stays set meanwhile,
    // and _retryAt = 0 means no wait is running.
    _retryAt = now + kSaveRetrySeconds;
  }
}

void StorageManager::update() { SaveDataIfNeeded(); }

void StorageManager::on_destroy() {
  // Saves whatever the dirty flag and the retry delay say, since no later update of this component
  // will do it.
  Save();
  if (_instance.get() == this) _instance.reset();
}

// Local level 12 against cloud level 15 gives -1, the reverse gives 1 and equal levels give 0; no
// other value of the record plays a part.
const StorageManager::DataComparisonFn& StorageManager::DataComparison() {
  static const DataComparisonFn comparison = [](const StorageData& local, const StorageData& cloud) {
    const std::int32_t* a = local.intDatas.find(LevelKey);
    const std::int32_t* b = cloud.intDatas.find(LevelKey);
    std::int32_t la = a ? *a : 0;
    std::int32_t lb = b ? *b : 0;
    return la < lb ? -1 : la > lb ? 1 : 0;
  };
  return comparison;
}

const std::vector<const char*>& DataUpgrader_0To1::IntKeys() {
  static const std::vector<const char*> keys = {
      "currency", "is_key_present", "is_leftHand", "is_sound_off", "is_tut", "is_tutorialDone",
      "is_vibration_off", "isBonusLevelOn", "isFirstKnife", "isFirstRareKnife", "isGlitterLevelOn",
      "isMatch3LevelOn", "isPeelingLevelOn", "key_interval", "keys_collected", "knife_cost",
      "KNIFE_COSTNewStoreKnife", "knife1", "knife2", "knife3", "knife4", "knife5", "knife6", "knife7",
      "knife8", "knife9", "knifeNewStoreKnife1", "knifeNewStoreKnife2", "knifeNewStoreKnife3",
      "knifeNewStoreKnife4", "knifeNewStoreKnife5", "knifeNewStoreKnife6", "knifeNewStoreKnife7",
      "knifeNewStoreKnife8", "knifeNewStoreKnife9", "LAST_MISSIONID_LEVEL", "level_match3", "level_no",
      "level_noGlitterLevel", "level_noGlitterLevelStarted", "level_noOverall", "level_noSoapMaker",
      "mystery_box_progress", "next_key_no", "selected_knife", "soap_editor_ads", "soap_editor_counter",
      "soap_no", "special_knife1", "special_knife2", "special_knife3", "special_knife4", "special_knife5",
      "special_knife6", "special_knife7", "special_knife8", "special_knife9",
  };
  return keys;
}

// The has_key test keeps keys that were never stored out of the record; adding them as 0 would
// hide the default a later caller passes, such as 25 for currency. The result is true even if no
// key was found, so the version still moves on.
bool DataUpgrader_0To1::Upgrade(StorageData& data) {
  if (data.version > 0) return false;
  // The reads go through StoragePrefs: a key the record already holds keeps its own value; a
  // missing one takes the engine's stored value and marks the record dirty.
  for (const char* key : IntKeys())
    if (engine::Prefs::has_key(key)) data.intDatas.set(key, StoragePrefs::GetInt(key, 0));
  if (engine::Prefs::has_key(kMysteryBoxProgress))
    data.floatDatas.set(kMysteryBoxProgress, StoragePrefs::GetFloat(kMysteryBoxProgress, 0));
  return true;
}

}  // namespace Game::Storage
