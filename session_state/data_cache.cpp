/*
 * Keeps the latest slot number in step between memory and the stored preferences, and empties the
 * cache on request. Memory is consulted first and the preference only when no slot is known.
 */
#include "session_state/data_cache.h"

#include "engine/storage/prefs.h"

namespace Quillfen::GameServices::SessionState::Internal {

void DataCache::Log(LogLevel level, const std::string& message) {
  if (IsLogged(Logger.get(), level)) Logger->Log(level, PrefixedLine("DataCache: ", message));
}

int DataCache::DataIndex() {
  // A negative number means no slot is known. If the preference gives -1 as well, the next call
  // reads it again.
  if (_dataIndex >= 0) return _dataIndex;
  _dataIndex = engine::Prefs::get_int(PREFS_KEY_DATA_INDEX, -1);
  return _dataIndex;
}

void DataCache::LogUpdate(int dataIndex, bool valid) {
  // Checked before the message is built, so a disabled debug level costs no formatting.
  if (!IsLogged(Logger.get(), LogLevel::Debug)) return;
  Log(LogLevel::Debug,
      "update cached data, index [" + std::to_string(dataIndex) + "], valid: " + engine::format_bool(valid));
}

bool DataCache::SetDataIndex(int dataIndex, bool storeNow) {
  if (dataIndex == _dataIndex) return true;
  _dataIndex = dataIndex;
  engine::Prefs::set_int(PREFS_KEY_DATA_INDEX, dataIndex);
  return !storeNow || engine::Prefs::save();
}

void DataCache::ClearData() {
  Log(LogLevel::Debug, "clear cached data");
  SetDataIndex(-1);
  _dataUpdated = false;
  _dataInfo.reset();
  // The spare holder goes too, so a later save cannot reuse one from before the clearing.
  _spareDataInfo.reset();
}

void DataValidator::Record(IResultContext& context, const std::string& prefix, DataStatus status,
                           const std::string& message) {
  RecordStep(context, Logger.get(), "DataValidator: ", prefix, status, message);
}

}  // namespace Quillfen::GameServices::SessionState::Internal
