#pragma once
// The owner of the game's record: loads it through the session state on first use, upgrades an
// old record, and saves it after every change (at most once a frame) and when it is destroyed.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "foundation/storage/StorageData.h"

namespace Game::Storage {

class IStorageDataUpgrader {
 public:
  virtual ~IStorageDataUpgrader() = default;
  // True when it changed the record; it may also replace it.
  virtual bool Upgrade(StorageData& data) = 0;
};

// Copies the values an older build kept in the engine's stored preferences into the record.
class DataUpgrader_0To1 : public IStorageDataUpgrader {
 public:
  bool Upgrade(StorageData& data) override;
  // The integer keys copied, in order; "mystery_box_progress" is copied as a float too.
  static const std::vector<const char*>& IntKeys();
};

class StorageManager : public engine::Component {
 public:
  static constexpr const char* LevelKey = "level_no";
  static constexpr int VERSION = 1;
  // Real seconds between attempts to save a record whose last save failed.
  static constexpr double kSaveRetrySeconds = 3.0;

  using DataComparisonFn = std::function<int(const StorageData&, const StorageData&)>;

  // The one manager; the first call creates "_StorageManager" and loads the record.
  static StorageManager& Instance();
  static bool HasInstance();

  StorageData& Data() { return _data; }
  void SetDirty() { _isDataDirty = true; }
  bool IsDirty() const { return _isDataDirty; }
  void SaveDataIfNeeded();

  // The save comparison: by "level_no", a missing key counting as 0.
  static const DataComparisonFn& DataComparison();

  void update() override;
  void on_destroy() override;

 private:
  void CreationSequence();
  // False when the save failed (refused by rule counts as done).
  bool Save();

  static engine::Ref<StorageManager> _instance;
  StorageData _data;
  bool _isDataDirty = false;
  double _retryAt = 0;  // real time before which a failed save is not tried again
};

}  // namespace Game::Storage
