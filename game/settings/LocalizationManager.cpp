/*
 * Fills a map of keys to texts from a JSON file and answers lookups from it. Loading runs from
 * awake through the choice of file to the path overload, which checks size, readability, syntax
 * and the shape of the entries before it inserts anything. Each failure logs an error and returns
 * with isReady still false. Lookups do not look at that flag; they give the fallback text for a
 * key that is absent. The static localized goes through the instance claimed in awake, so it gives
 * the fallback before that.
 */
#include "game/settings/LocalizationManager.h"

#include <optional>
#include <utility>

#include "engine/core/engine.h"
#include "engine/device/device.h"
#include "engine/storage/files.h"
#include "engine/storage/paths.h"
#include "engine/support/json.h"
#include "engine/support/log.h"

engine::Ref<LocalizationManager> LocalizationManager::instance;

namespace {

constexpr const char* kLogPrefix = "LocalizationManager: ";

void log_error(const std::string& message) { engine::log::error(kLogPrefix + message); }

}  // namespace

// Holds pointers to the static strings, not copies. The size 33 has to change with the list: with
// fewer entries the rest would be null pointers.
const std::array<const std::string*, 33>& LocalizationManager::named_keys() {
  static const std::array<const std::string*, 33> keys = {
      &TXT_LEVEL,         &TXT_BONUS_LEVEL,    &TXT_GLITTER_LEVEL,   &SO_SATISFYING,     &AMAZING,
      &RELAXING,          &SMOOTH,             &COMPLETED,           &MYSTERY_BOX,       &BTN_NEXT_LEVEL,
      &BTN_OPEN_BOX,      &BTN_TAP_TO_OPEN,    &YOU_WON_50_COINS1,   &YOU_WON_50_COINS2, &BTN_CLOSE,
      &MISS_OUT,          &CONTINUE,           &DOUBLE_COINS,        &KNIFE_COLLECTION,  &UNLOCK_RANDOM,
      &SETTINGS,          &PRIVACY_SETTINGS,   &RATE_US,             &THANK_YOU,         &PRIVACY_policy,
      &terms_of_use,      &PRICE_MACHINE,      &PICK_A_BOX,          &TOP_PRIZE,         &GET_3_KEYS,
      &COINS,             &COINS_COLLECTED_60, &COINS_COLLECTED_120,
  };
  return keys;
}

const std::array<std::string_view, 4>& LocalizationManager::scene_label_keys() {
  static const std::array<std::string_view, 4> keys = {"sound", "vibration", "haptics", "user_id"};
  return keys;
}

void LocalizationManager::awake() {
  if (!instance) {
    instance = this;
    if (engine::Engine* e = engine::Engine::instance()) e->keep_across_loads(&object());
  } else if (instance.get() != this) {
    // One table per process: this copy goes at the end of the frame.
    if (engine::Engine* e = engine::Engine::instance()) e->destroy(&object());
  }
  LoadLocalizedText();
}

void LocalizationManager::on_destroy() {
  // A duplicate going away must not clear the handle of the first manager.
  if (instance.get() == this) instance.reset();
}

std::string_view LocalizationManager::FileNameForSystemLanguage() {
  return engine::Device::system_language() == engine::SystemLanguage::ChineseSimplified ? kChineseFile
                                                                                          : kEnglishFile;
}

void LocalizationManager::LoadLocalizedText() {
  LoadLocalizedText(engine::Paths::streaming_assets_path() / kFolder / FileNameForSystemLanguage());
}

void LocalizationManager::LoadLocalizedText(const std::filesystem::path& file) {
  // Cleared before anything can fail, so a failed reload leaves an empty table and not the texts
  // of the previous file.
  localizedText.clear();
  isReady = false;

  // A table is tens of kilobytes; a file far beyond that is refused before it is read.
  constexpr std::uintmax_t kMaxTableBytes = std::uintmax_t{4} << 20;
  // The limit is 4 * 1048576 = 4194304 bytes, and a file of exactly that size passes. When the
  // size is unknown the check is skipped and the read decides.
  if (const auto size = engine::file_size_of(file); size && *size > kMaxTableBytes) {
    log_error("the localization file " + file.string() + " is larger than " + std::to_string(kMaxTableBytes) +
              " bytes; every text shows \"" + missingTextString + "\"");
    return;
  }
  std::optional<std::string> text = engine::read_all_text(file);
  if (!text) {
    log_error("cannot read the localization file " + file.string() + "; every text shows \"" +
              missingTextString + "\"");
    return;
  }
  std::optional<engine::OrderedJson> json = engine::parse_ordered_json(*text);
  if (!json) {
    log_error("the localization file " + file.string() + " is not valid JSON; every text shows \"" +
              missingTextString + "\"");
    return;
  }
  // Only an object is searched; for other JSON kinds end() stands in, and the next test rejects
  // them before items is used.
  const auto items = json->is_object() ? json->find("items") : json->end();
  if (!json->is_object() || items == json->end() || !items->is_array()) {
    log_error("the localization file " + file.string() + " has no array \"items\"; every text shows \"" +
              missingTextString + "\"");
    return;
  }
  // Every entry is checked before any is taken, so a damaged file never yields half a table.
  for (std::size_t i = 0; i < items->size(); ++i) {
    const engine::OrderedJson& item = (*items)[i];
    // The order of the tests matters: is_object and contains come before each subscript, so no
    // absent member is read.
    const bool ok = item.is_object() && item.contains("key") && item["key"].is_string() &&
                    item.contains("value") && item["value"].is_string();
    if (!ok) {
      log_error("entry " + std::to_string(i) + " of the localization file " + file.string() +
                " is not a {\"key\": text, \"value\": text} object; every text shows \"" + missingTextString + "\"");
      return;
    }
  }
  for (std::size_t i = 0; i < items->size(); ++i) {
    const engine::OrderedJson& item = (*items)[i];
    std::string key = item["key"].get<std::string>();
    // The key is copied into the call because the error line below still needs it.
    if (!add_entry(key, item["value"].get<std::string>())) {
      // With the keys a, b, a the load stops at entry 2 and keeps a and b.
      log_error("duplicate key \"" + key + "\" at entry " + std::to_string(i) + " of the localization file " +
                file.string() + "; the load stops there and the table is not ready");
      return;
    }
  }
  // An empty "items" array gets here too and gives a ready table without texts.
  isReady = true;
}

bool LocalizationManager::add_entry(std::string key, std::string value) {
  // emplace leaves an existing entry as it is and gives false, so the first text of a key wins.
  return localizedText.emplace(std::move(key), std::move(value)).second;
}

// The reference points into the map or to the static fallback. A reload clears the map, so it must
// not be kept across LoadLocalizedText.
const std::string& LocalizationManager::GetLocalizedValue(std::string_view key) const {
  auto it = localizedText.find(key);
  return it != localizedText.end() ? it->second : missingTextString;
}

// Returns a copy, so the result stays valid after a reload.
std::string LocalizationManager::localized(std::string_view key) {
  if (LocalizationManager* manager = instance.get()) return manager->GetLocalizedValue(key);
  return missingTextString;
}
