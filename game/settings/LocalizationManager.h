#pragma once
// The program-wide localization table.
//
// The manager loads one table at its creation, for the system language of that moment:
// "localization_chn.json" for simplified Chinese, "localization_en.json" for every other
// language, from the folder "localization/" under the streaming assets. The file is one JSON
// object with an array "items" of {"key": ..., "value": ...} entries; keys are unique within a
// file. The read is synchronous, so the table is ready in the frame the manager is created.
//
// A file that is missing, that is not JSON, or that does not have this shape leaves the table
// empty and `isReady` off, with an error line; a duplicate key stops the load at that entry
// (the entries before it stay, `isReady` stays off). A missing key answers
// "Localized text not found".
//
// The first manager becomes `instance` and its object survives scene loads; a later copy
// schedules its own object for destruction (it still loads its own table).
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <map>

#include "engine/core/handle.h"
#include "engine/core/object.h"

class LocalizationManager : public engine::Component {
 public:
  static engine::Ref<LocalizationManager> instance;

  // The text a lookup of an unknown key gives.
  static inline const std::string missingTextString = "Localized text not found";

  // The keys other components look up, in the game's order.
  static inline const std::string TXT_LEVEL = "txt_level";
  static inline const std::string TXT_BONUS_LEVEL = "txt_bonus_level";
  static inline const std::string TXT_GLITTER_LEVEL = "txt_glitter_level";
  static inline const std::string SO_SATISFYING = "so_satisfying";
  static inline const std::string AMAZING = "amazing";
  static inline const std::string RELAXING = "relaxing";
  static inline const std::string SMOOTH = "smooth";
  static inline const std::string COMPLETED = "completed";
  static inline const std::string MYSTERY_BOX = "mystery_box";
  static inline const std::string BTN_NEXT_LEVEL = "btn_next_level";
  static inline const std::string BTN_OPEN_BOX = "btn_open_box";
  static inline const std::string BTN_TAP_TO_OPEN = "btn_tap_to_open";
  static inline const std::string YOU_WON_50_COINS1 = "you_won_50_coins1";
  static inline const std::string YOU_WON_50_COINS2 = "you_won_50_coins2";
  static inline const std::string BTN_CLOSE = "btn_close";
  static inline const std::string MISS_OUT = "miss_out";
  static inline const std::string CONTINUE = "continue";
  static inline const std::string DOUBLE_COINS = "double_coins";
  static inline const std::string KNIFE_COLLECTION = "knife_collection";
  static inline const std::string UNLOCK_RANDOM = "unlock_random";
  static inline const std::string SETTINGS = "settings";
  static inline const std::string PRIVACY_SETTINGS = "privacy_settings";
  static inline const std::string RATE_US = "rate_us";
  static inline const std::string THANK_YOU = "thank_you";
  static inline const std::string PRIVACY_policy = "privacy_policy";
  static inline const std::string terms_of_use = "terms_of_use";
  static inline const std::string PRICE_MACHINE = "prize_machine";
  static inline const std::string PICK_A_BOX = "pick_box";
  static inline const std::string TOP_PRIZE = "top_prize";
  static inline const std::string GET_3_KEYS = "get_3_keys";
  static inline const std::string COINS = "coins";
  static inline const std::string COINS_COLLECTED_60 = "coins_collected_60";
  static inline const std::string COINS_COLLECTED_120 = "coins_collected_120";

  // Every key above, in the same order.
  static const std::array<const std::string*, 33>& named_keys();

  // Keys the scene's own labels use (settings panel and user-id label), beside the named ones.
  static const std::array<std::string_view, 4>& scene_label_keys();

  // File names and the folder under the streaming assets.
  static constexpr std::string_view kFolder = "localization";
  static constexpr std::string_view kEnglishFile = "localization_en.json";
  static constexpr std::string_view kChineseFile = "localization_chn.json";

  std::map<std::string, std::string, std::less<>> localizedText;
  bool isReady = false;

  void awake() override;
  void on_destroy() override;

  // The table's text for `key`, or missingTextString.
  const std::string& GetLocalizedValue(std::string_view key) const;
  bool GetIsReady() const { return isReady; }

  // Rebuilds the table from the file of the current system language.
  void LoadLocalizedText();
  // Rebuilds the table from a given file; the same rules as above. Exposed for tests and tools.
  void LoadLocalizedText(const std::filesystem::path& file);

  // The file name for the current system language.
  static std::string_view FileNameForSystemLanguage();
  // The text of `key` from the live manager; missingTextString when there is none yet.
  static std::string localized(std::string_view key);

 private:
  bool add_entry(std::string key, std::string value);
};
