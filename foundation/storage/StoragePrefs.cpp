/*
 * Serves typed reads and writes by key from the storage manager's record. A hit returns the
 * record's value; a miss asks the engine's preferences and writes the answer into the record,
 * which marks it dirty and leaves the save to the manager's update.
 */
#include "foundation/storage/StoragePrefs.h"

#include "engine/storage/prefs.h"
#include "foundation/storage/StorageManager.h"

namespace Game {

namespace {

using Storage::OrderedMap;
using Storage::StorageManager;

template <class T>
bool GetData(const OrderedMap<T>& map, std::string_view key, T& value) {
  if (const T* found = map.find(key)) {
    value = *found;
    return true;
  }
  value = T{};
  return false;
}

template <class T>
void SetData(OrderedMap<T>& map, std::string_view key, T value) {
  // The record is marked dirty even when the value is unchanged.
  map.set(key, std::move(value));
  StorageManager::Instance().SetDirty();
}

}  // namespace

// The first default given for a key found nowhere is kept: a call with 3 stores 3, and a later
// call with 5 still returns 3.
int StoragePrefs::GetInt(std::string_view key, int defaultValue) {
  auto& data = StorageManager::Instance().Data();
  int value;
  if (GetData(data.intDatas, key, value)) return value;
  // A value from the engine's preferences has not been through the counter check that loading a
  // record applies, so it is checked here.
  value = Storage::CounterInRange(key, engine::Prefs::get_int(key, defaultValue));
  SetInt(key, value);
  return value;
}

void StoragePrefs::SetInt(std::string_view key, int value) { SetData(StorageManager::Instance().Data().intDatas, key, value); }

float StoragePrefs::GetFloat(std::string_view key, float defaultValue) {
  auto& data = StorageManager::Instance().Data();
  float value;
  if (GetData(data.floatDatas, key, value)) return value;
  value = engine::Prefs::get_float(key, defaultValue);
  SetFloat(key, value);
  return value;
}

void StoragePrefs::SetFloat(std::string_view key, float value) {
  SetData(StorageManager::Instance().Data().floatDatas, key, value);
}

std::string StoragePrefs::GetString(std::string_view key, std::string_view defaultValue) {
  auto& data = StorageManager::Instance().Data();
  std::string value;
  if (GetData(data.stringDatas, key, value)) return value;
  value = engine::Prefs::get_string(key, defaultValue);
  SetString(key, value);
  return value;
}

void StoragePrefs::SetString(std::string_view key, std::string_view value) {
  SetData(StorageManager::Instance().Data().stringDatas, key, std::string(value));
}

}  // namespace Game
