/*
 * Holds game-wide state that outlives a scene: level kind, coins, keys, knives and settings. The
 * first object to awake reads it from StoragePrefs, brings several out-of-range values back into
 * range, sets up the scene's panels and registers itself as the instance; a later object is
 * destroyed. Level numbers are read from and written to the store on each call, while coins and
 * key values are also held in members. Remote configuration decides whether glitter levels occur,
 * and two methods gather stored numbers into analytics events.
 */
#include "game/SingletonClass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/core/engine.h"
#include "engine/support/boxed.h"
#include "engine/support/format.h"
#include "engine/support/log.h"
#include "engine/support/random.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/level/GameManager.h"
#include "game/settings/LocalizationManager.h"
#include "publisher_bridge/QVPManager.h"
#include "publisher_bridge/RemoteConfigHelper.h"

using Game::StoragePrefs;
using QVPAnalyticsNamespace::QVPAnalyticsCore;

engine::Ref<SingletonClass> SingletonClass::instance;
bool SingletonClass::isBubblesFeatureActive = false;

namespace {

constexpr const char* kLogPrefix = "SingletonClass: ";

// Sums are made in 64 bits and brought back here: 2147483647 + 1 returns 2147483647 instead of
// wrapping.
int to_int(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void set_active(const engine::Ref<engine::Object>& object, bool active, const char* what) {
  if (engine::Object* o = object.get()) o->set_active(active);
  else engine::log::error(std::string(kLogPrefix) + what + " is not set");
}

// Child `index` of `parent` shown or hidden; a missing child is an error of the scene.
void set_child_active(engine::Object* parent, int index, bool active, const char* what) {
  if (!parent) {
    engine::log::error(std::string(kLogPrefix) + what + " is not set");
    return;
  }
  if (engine::Object* child = parent->child(index)) child->set_active(active);
  else engine::log::error(engine::format_text("{0}{1} has no child {2}", kLogPrefix, what, index));
}

// A stored count read back within [lo, hi]; a value outside is logged and brought to the nearest end.
int stored_count(const char* key, int defaultValue, int lo, int hi) {
  // Only the returned value is corrected; the record keeps the old one until something sets the
  // key.
  int value = StoragePrefs::GetInt(key, defaultValue);
  if (value >= lo && value <= hi) return value;
  int clamped = std::clamp(value, lo, hi);
  engine::log::warning(engine::format_text("{0}stored \"{1}\" is {2}, outside {3} to {4}; using {5}", kLogPrefix, key, value,
                                           lo, hi, clamped));
  return clamped;
}

}  // namespace

SingletonClass::SingletonClass() {
  register_method("Audioplay", &SingletonClass::Audioplay);
  register_method("AudioPause", &SingletonClass::AudioPause);
  register_method("Remark", &SingletonClass::Remark);
  register_method("NextLevel", &SingletonClass::NextLevel);
}

// ---- creation -------------------------------------------------------------------------------

void SingletonClass::awake() {
  if (!instance) {
    CreationSequence();
  } else if (instance.get() != this) {
    engine::destroy(&object());
  }
  // A duplicate object reaches this too. Creation does not read the level lists, but IsGlitter
  // does, so they have to be filled before it is called.
  SetGlitterLevels();
  SetMatch3Levels();
}

// Order matters in places: the key values are read before DrawFirstKey, which comes before
// is_key_present is read because it may store 1 there. CURRENCY is loaded before UpdateCurrency
// writes it back, and the instance is set near the end.
void SingletonClass::CreationSequence() {
  // Fixed switches.
  AutoCut = false;
  store = true;
  differentKnifePhysics = true;
  soapEditorAds = true;
  cleaning = true;
  set_active(AutoCutPanle, false, "AutoCutPanle");

  // With the store switched on, the knife panel shows only its last child.
  if (engine::Component* knifeStore = controllerObjects.knifeStore.get()) knifeStore->set_enabled(false);
  else engine::log::error(std::string(kLogPrefix) + "knifeStore is not set");
  if (engine::Object* panel = controllerObjects.knifePanel.get()) {
    // With four children, 0 to 2 are hidden and 3 is shown; an empty panel gives last = -1 and
    // nothing is touched.
    const int last = panel->child_count() - 1;
    for (int i = 0; i < last; ++i) panel->child(i)->set_active(false);
    if (last >= 0) panel->child(last)->set_active(true);
  } else {
    engine::log::error(std::string(kLogPrefix) + "knifePanel is not set");
  }

  // The cleaning colliders stay; the default ones go.
  for (const auto& collider : deafultCollider)
    if (engine::BoxCollider* c = collider.get()) engine::destroy(c);

  tapToCutSpeed = idletapToCutSpeed = 8.5f;
  if (knifeResistance) knifeResistanceValue = 10.0f;

  SetSoapEditorSchedule();

  for (const auto& holder : UI_KEYS) set_active(holder, true, "a UI_KEYS holder");

  SOAP_EDITOR_COUNTER = StoragePrefs::GetInt("soap_editor_counter", 0);
  // 0 means no key has been drawn yet, which makes DrawFirstKey draw one.
  NEXT_KEY_NUMBER = StoragePrefs::GetInt("next_key_no", 0);
  // A countdown: outside 0..3 it would never reach 0 again, and keys would stop for good.
  KEY_INTERVAL = stored_count("key_interval", 3, 0, 3);

  if (StoragePrefs::GetInt("isBonusLevelOn", 0) == 1) goToBonusLevel = isBonusLevel = true;
  if (StoragePrefs::GetInt("isPeelingLevelOn", 0) == 1) goToPeelingLevel = isPeelingLevel = true;

  DrawFirstKey();

  IS_VIBRATION_OFF = StoragePrefs::GetInt("is_vibration_off", 0) != 0;
  IS_SOUND_OFF = StoragePrefs::GetInt("is_sound_off", 0) != 0;
  if (StoragePrefs::GetInt("isFirstKnife", 0) == 1) isFirstKnife = true;
  if (StoragePrefs::GetInt("isFirstRareKnife", 0) == 1) isFirstRareKnife = true;

  // Level 30 still gets a limit of 5; level 31 gets 10. The limit is set first because the
  // progress is checked against it.
  MYSTERY_BOX_LIMIT = level_no() <= 30 ? 5 : 10;
  MYSTERY_BOX_PROGRESS = StoragePrefs::GetFloat("mystery_box_progress", 0.0f);
  // Levels toward the box: the box is full at the limit, and the count is truncated to a whole
  // number where it is compared, so it is kept between 0 and the limit.
  if (!std::isfinite(MYSTERY_BOX_PROGRESS) || MYSTERY_BOX_PROGRESS < 0 ||
      MYSTERY_BOX_PROGRESS > static_cast<float>(MYSTERY_BOX_LIMIT)) {
    // With a limit of 5, a stored 7 becomes 5, -2 becomes 0, and NaN or infinity of either sign
    // becomes 0.
    float kept = std::isfinite(MYSTERY_BOX_PROGRESS) && MYSTERY_BOX_PROGRESS > 0 ? static_cast<float>(MYSTERY_BOX_LIMIT) : 0.0f;
    engine::log::warning(engine::format_text("{0}stored \"mystery_box_progress\" is {1}, outside 0 to {2}; using {3}", kLogPrefix,
                                             MYSTERY_BOX_PROGRESS, MYSTERY_BOX_LIMIT, kept));
    MYSTERY_BOX_PROGRESS = kept;
  }

  CURRENCY = StoragePrefs::GetInt("currency", 25);
  // Adding 0 changes no coins but fills the label and stores the balance.
  UpdateCurrency(0);

  SELECTED_KNIFE = StoragePrefs::GetInt("selected_knife", 1);
  // The fallback is knife 1, which ReadKnives marks as unlocked during creation.
  if (SELECTED_KNIFE < 1 || SELECTED_KNIFE > KnifeNumberCount) {
    engine::log::warning(engine::format_text("{0}stored \"selected_knife\" is {1}, not a knife number from 1 to {2}; using 1",
                                             kLogPrefix, SELECTED_KNIFE, KnifeNumberCount));
    SELECTED_KNIFE = 1;
  }
  KEYS_COLLECTED = stored_count("keys_collected", 0, 0, MaxKeys);
  KNIFE_COST = StoragePrefs::GetInt("knife_cost", 50);
  KNIFE_COSTNewStoreKnife = StoragePrefs::GetInt("KNIFE_COSTNewStoreKnife", 100);
  IS_KEY_PRESENT = StoragePrefs::GetInt("is_key_present", 0);

  ReadKnives();

  engine::Time::set_target_frame_rate(60);
  slicingValue = 0.00367f;
  instance = this;
  // Keeps the object through scene loads; a copy in the next scene then finds a live instance in
  // awake and is destroyed.
  engine::Engine::get().keep_across_loads(&object());
}

void SingletonClass::SetSoapEditorSchedule() {
  set_active(controllerObjects.soapEditorBtn, false, "soapEditorBtn");
  set_active(controllerObjects.soapEditPanle, false, "soapEditPanle");
  set_active(controllerObjects.thingsToHide, true, "thingsToHide");

  // 64-bit sums: an edited record near the ends of the int range must not overflow.
  const std::int64_t a = StoragePrefs::GetInt("soap_editor_ads", 3);
  const std::int64_t L = level_no();
  // Compared before the writes below move the stored level: stored 7 gives true at level 7; at
  // level 8 it gives false and the stored level moves on to 11.
  showSoapEditorAds = a == L;
  // From level 4 on, the next block writes the key again and decides its value, so this result
  // lasts only at lower levels: stored 2 at level 3 gives 6.
  if (L == a + 1) StoragePrefs::SetInt("soap_editor_ads", to_int(a + 4));
  if (L >= 4) {
    // The next level number from L on whose remainder by 4 is 3 (at most L + 3, and never past
    // the largest int, whose remainder by 4 is 3).
    std::int64_t n = L;
    while (n % 4 != 3) ++n;
    StoragePrefs::SetInt("soap_editor_ads", to_int(n));
  }
}

void SingletonClass::DrawFirstKey() {
  if (NEXT_KEY_NUMBER != 0) return;
  // Uniform among soap_number, soap_number + 1 and soap_number + 2.
  const int soap = std::min(soap_number(), std::numeric_limits<int>::max() - 3);
  // The upper end is excluded, so soap 1 draws 1, 2 or 3. The cap above keeps soap + 3 within int.
  NEXT_KEY_NUMBER = engine::Random::range_int(soap, soap + 3);
  StoragePrefs::SetInt("next_key_no", NEXT_KEY_NUMBER);
  // A draw uses up one step of the countdown, stopping at 0: 3 becomes 2.
  KEY_INTERVAL = std::max(0, KEY_INTERVAL - 1);
  StoragePrefs::SetInt("key_interval", KEY_INTERVAL);
  StoragePrefs::SetInt("is_key_present", 1);
}

void SingletonClass::ReadKnives() {
  total_knifes = 9;
  // Set before the loop so that knife 1 is in the unlocked list even with a new record.
  StoragePrefs::SetInt("knife1", 1);
  // Numbers are appended and the lists are not cleared, so a second call on the same object would
  // repeat them. A key found nowhere is stored as 0 by the read.
  for (int n = 1; n <= 9; ++n) {
    const std::string number = std::to_string(n);
    if (StoragePrefs::GetInt("knife" + number, 0) == 1) unlocked_knifes.push_back(n);
    if (StoragePrefs::GetInt("special_knife" + number, 0) == 1) unlocked_specialKnifes.push_back(n);
    if (StoragePrefs::GetInt("knifeNewStoreKnife" + number, 0) == 1) unlocked_knifesNewStoreKnife.push_back(n);
  }
}

// ---- properties over stored keys ------------------------------------------------------------

int SingletonClass::soap_number() { return StoragePrefs::GetInt("soap_no", 1); }
// These properties keep no copy in a member: a set changes the record at once, the next get sees
// it, and the storage manager saves it later. A get of a key found nowhere stores the default it
// names.
void SingletonClass::set_soap_number(int value) { StoragePrefs::SetInt("soap_no", value); }
int SingletonClass::level_no() { return StoragePrefs::GetInt("level_no", 1); }
void SingletonClass::set_level_no(int value) { StoragePrefs::SetInt("level_no", value); }
int SingletonClass::level_noOverall() { return StoragePrefs::GetInt("level_noOverall", 1); }
void SingletonClass::set_level_noOverall(int value) { StoragePrefs::SetInt("level_noOverall", value); }
int SingletonClass::level_noSoapMaker() { return StoragePrefs::GetInt("level_noSoapMaker", 1); }
void SingletonClass::set_level_noSoapMaker(int value) { StoragePrefs::SetInt("level_noSoapMaker", value); }
int SingletonClass::level_noGlitterLevel() { return StoragePrefs::GetInt("level_noGlitterLevel", 0); }
void SingletonClass::set_level_noGlitterLevel(int value) { StoragePrefs::SetInt("level_noGlitterLevel", value); }
int SingletonClass::level_noGlitterLevelStarted() { return StoragePrefs::GetInt("level_noGlitterLevelStarted", 0); }
void SingletonClass::set_level_noGlitterLevelStarted(int value) { StoragePrefs::SetInt("level_noGlitterLevelStarted", value); }
int SingletonClass::LAST_MISSIONID_LEVEL() { return StoragePrefs::GetInt("LAST_MISSIONID_LEVEL", 0); }
void SingletonClass::set_LAST_MISSIONID_LEVEL(int value) { StoragePrefs::SetInt("LAST_MISSIONID_LEVEL", value); }

// ---- coins and knives -----------------------------------------------------------------------

void SingletonClass::UpdateCurrencyText(int val) {
  // Saturating: a damaged balance near the end of the range does not wrap to a negative one.
  CURRENCY = to_int(static_cast<std::int64_t>(CURRENCY) + val);
  if (engine::Text* text = txt_currency.get()) text->set_text(std::to_string(CURRENCY));
  else engine::log::error(std::string(kLogPrefix) + "txt_currency is not set");
}

// UpdateCurrencyText changes only CURRENCY and the label, so the store is written after it with
// the new total: 25 coins and val 10 store 35, and a negative val takes coins away.
void SingletonClass::UpdateCurrency(int val) {
  UpdateCurrencyText(val);
  StoragePrefs::SetInt("currency", CURRENCY);
}

void SingletonClass::ChangeKnife() {
  // SELECTED_KNIFE is written by the knife store, the key chest and the timed reward event: it
  // is checked against both arrays before it indexes them.
  const int index = SELECTED_KNIFE - 1;
  // The chosen model is only switched on; a model shown before is not hidden here.
  engine::Object* models = controllerObjects.knife_model.get();
  if (!models) {
    engine::log::error(std::string(kLogPrefix) + "knife_model is not set");
  } else if (index >= 0 && index < models->child_count()) {
    models->child(index)->set_active(true);
  } else {
    engine::log::warning(engine::format_text("{0}no knife model {1} to show", kLogPrefix, SELECTED_KNIFE));
  }
  if (!differentKnifePhysics) return;
  // Models and types are separate lists that may differ in length, so the index is checked again;
  // a knife can have a model to show and still no type.
  if (index < 0 || index >= static_cast<int>(knifeType.size())) {
    engine::log::warning(engine::format_text("{0}no knife type for knife {1}; speed and bounce unchanged", kLogPrefix, SELECTED_KNIFE));
    return;
  }
  switch (knifeType[static_cast<std::size_t>(index)]) {
    case 0:
      KnifeSpeed = 3.5f;
      bounceValue = -6.5f;
      break;
    case 2:
      KnifeSpeed = 0.0f;
      bounceValue = 0.0f;
      break;
    case 3:
      KnifeSpeed = -3.5f;
      bounceValue = 5.0f;
      break;
    // Type 1, like any other type not listed, leaves speed and bounce as they were.
    default:
      break;
  }
}

// ---- level kinds ----------------------------------------------------------------------------

bool SingletonClass::IsGlitterDesigned() {
  // Both keys default to false, so a missing setting turns the feature off. A key with sfx counts
  // twice: glitter_sfx_designed makes both this method and IsGlitterSFX true.
  return RemoteConfigHelper::GetBool("glitter_designed", false) || RemoteConfigHelper::GetBool("glitter_sfx_designed", false);
}

bool SingletonClass::IsGlitterSimple() {
  return RemoteConfigHelper::GetBool("glitter_simple", false) || RemoteConfigHelper::GetBool("glitter_sfx_simple", false);
}

bool SingletonClass::IsGlitterSFX() {
  return RemoteConfigHelper::GetBool("glitter_sfx_simple", false) || RemoteConfigHelper::GetBool("glitter_sfx_designed", false);
}

void SingletonClass::SetGlitterLevels() {
  // Assigned, not appended to, so a repeated call does not grow the list. After the eight fixed
  // levels it runs 32, 37, 42 and so on up to 497.
  glitterLevels = {5, 8, 11, 15, 19, 22, 26, 31};
  for (int n = 32; n <= 497; n += 5) glitterLevels.push_back(n);
}

void SingletonClass::SetMatch3Levels() {
  // No number here is also in glitterLevels: from 32 on those end in 2 or 7, and from 35 on these
  // end in 5 or 0.
  match3Levels = {4, 7, 10, 14, 18, 21, 25, 30};
  for (int n = 35; n <= 495; n += 5) match3Levels.push_back(n);
}

// More than a query: it also updates the level-kind flags, the particle children and, on a match,
// the store, so call it only where those changes are wanted.
bool SingletonClass::IsGlitter() {
  shouldHaveGlitterLevel = RemoteConfigHelper::GetBool("glitter_simple", false) ||
                           RemoteConfigHelper::GetBool("glitter_sfx_simple", false) ||
                           RemoteConfigHelper::GetBool("glitter_designed", false) ||
                           RemoteConfigHelper::GetBool("glitter_sfx_designed", false);
  // The list is matched against the level before the current one: level_no 6 matches the entry 5,
  // while level_no 5 looks for 4 and finds nothing.
  const std::int64_t previous = static_cast<std::int64_t>(level_no()) - 1;
  const bool listed = std::find(glitterLevels.begin(), glitterLevels.end(), previous) != glitterLevels.end();
  engine::Object* effect = particleCollider ? &particleCollider->object() : nullptr;
  if (listed && shouldHaveGlitterLevel) {
    isGlitterLevel = true;
    goToGlitterLevel = true;
    StoragePrefs::SetInt("isGlitterLevelOn", 1);
    set_child_active(effect, 0, true, "particleCollider");
    for (int i = 1; i <= 3; ++i) set_child_active(effect, i, false, "particleCollider");
    return true;
  }
  // Only isGlitterLevel is cleared; goToGlitterLevel and the stored flag keep their values until
  // other code changes them.
  isGlitterLevel = false;
  set_child_active(effect, 0, false, "particleCollider");
  for (int i = 1; i <= 3; ++i) set_child_active(effect, i, true, "particleCollider");
  return false;
}

bool SingletonClass::IsMatch3() { return false; }

// ---- sound ----------------------------------------------------------------------------------

void SingletonClass::Audioplay() {
  if (IS_SOUND_OFF) return;
  if (engine::AudioSource* audio = peelingAudio.get()) audio->play();
}

void SingletonClass::AudioPause() {
  if (IS_SOUND_OFF) return;
  if (engine::AudioSource* audio = peelingAudio.get()) audio->pause();
}

// ---- scene events ---------------------------------------------------------------------------

void SingletonClass::Remark() {
  if (!remark_string.empty()) {
    // range_int leaves out its upper end, so the index stays below the size. The empty list is
    // ruled out first because no index into it would be valid.
    const auto& key = remark_string[static_cast<std::size_t>(engine::Random::range_int(0, static_cast<int>(remark_string.size())))];
    if (engine::Text* text = remark_txt.get()) {
      text->set_text(LocalizationManager::localized(key));
      text->object().set_active(true);
    }
  }
  if (peelingMode == 1)
    if (engine::ParticleSystem* effect = particleCollider.get()) effect->stop();
}

void SingletonClass::NextLevel() {
  if (GameManager* gm = gameManager.get()) gm->NextLevel();
}

// ---- analytics ------------------------------------------------------------------------------

void SingletonClass::SendAnalyticsEvent(std::string_view eventName, std::string_view locationName,
                                        bool shouldIncrementLastMissionId) {
  engine::BoxedMap parameters;
  parameters.set("location", std::string(locationName));
  if (eventName == "rvImpression") {
    // Without the facade no video can be shown, so none is ready.
    QVPManager* manager = QVPManager::Instance.get();
    parameters.set("adReady", manager && manager->IsRvReady() ? 1 : 0);
  } else if (eventName == "rvClicked") {
    parameters.set("adReady", 1);
  }
  // The increment affects only the event: a stored 12 is sent as 13 and remains 12 in the store.
  parameters.set("lastMissionID", to_int(static_cast<std::int64_t>(LAST_MISSIONID_LEVEL()) + (shouldIncrementLastMissionId ? 1 : 0)));
  QVPAnalyticsCore::SendCustomEvent(eventName, &parameters);
}

void SingletonClass::SendOptionalMissionEvent(std::string_view _eventName, std::string_view _levelName) {
  // An empty name keeps the one from an earlier call, so later events of the same level can leave
  // it out.
  if (!_levelName.empty()) levelName = std::string(_levelName);
  // Taken from the overall level, not from LAST_MISSIONID_LEVEL as in SendAnalyticsEvent: overall
  // level 8 sends 7.
  const engine::Boxed lastMissionId = to_int(static_cast<std::int64_t>(level_noOverall()) - 1);
  const engine::Boxed optionalLevelId = level_noGlitterLevel();
  const engine::Boxed optionalLevelName = levelName;
  engine::BoxedMap parameters;
  parameters.set("lastMissionID", lastMissionId);
  parameters.set("optionalLevelID", optionalLevelId);
  parameters.set("optionalLevelName", optionalLevelName);
  QVPAnalyticsCore::SendCustomEvent(_eventName, &parameters);
}
