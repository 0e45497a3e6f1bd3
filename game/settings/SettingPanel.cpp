/*
 * Turns clicks on the settings panel into stored switches, opened addresses and calls to the
 * QVPManager. awake picks the layout and binds the link buttons, start paints the sound and
 * vibration marks, and on_enable refreshes the hand mark at each showing. A toggle inverts the
 * value, writes it to StoragePrefs and to the copy in SingletonClass, then shows or hides the mark
 * it was given.
 */
#include "game/settings/SettingPanel.h"

#include "engine/device/device.h"
#include "engine/support/log.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/SingletonClass.h"
#include "game/settings/GameSwitches.h"
#include "publisher_bridge/QVPManager.h"

using Game::StoragePrefs;

std::string SettingPanel::publisherPrivacyPageURL = "https://wexmoor.example/privacy";

namespace {

constexpr const char* kLogPrefix = "SettingPanel: ";

void set_active(const engine::Ref<engine::Object>& object, bool active, const char* what) {
  if (engine::Object* o = object.get()) o->set_active(active);
  else engine::log::error(std::string(kLogPrefix) + what + " is not set");
}

// Flips one stored switch ("1" = off) and its working copy; answers whether it is now off.
bool flip_switch(const char* key, bool SingletonClass::*field) {
  SingletonClass* shared = SingletonClass::instance.get();
  // The working copy wins over the stored value when the shared state exists, and both get the
  // same result. With nothing stored and no shared state, GetInt gives 0, was_off is false and the
  // key becomes 1.
  const bool was_off = shared ? shared->*field : StoragePrefs::GetInt(key, 0) != 0;
  const bool now_off = !was_off;
  StoragePrefs::SetInt(key, now_off ? 1 : 0);
  if (shared) shared->*field = now_off;
  return now_off;
}

}  // namespace

SettingPanel::SettingPanel() {
  // Callers by name use these strings, so a renamed method has to keep its string.
  register_method("ToggleVibration", &SettingPanel::ToggleVibration);
  register_method("ToggleSound", &SettingPanel::ToggleSound);
  register_method("GoToPrivacyPolicy", &SettingPanel::GoToPrivacyPolicy);
  register_method("OpenBrowser", &SettingPanel::OpenBrowser);
  register_method("OnPrivacySettingsButtonClick", &SettingPanel::OnPrivacySettingsButtonClick);
}

void SettingPanel::awake() {
  QVPManager* facade = QVPManager::Instance.get();
  // Without a QVPManager this is false and the NonGDPR layout shows; just one of the two layouts
  // is made active.
  const bool gdpr = facade && facade->ShouldShowPrivacySettings();
  set_active(NonGDPR, !gdpr, "NonGDPR");
  set_active(GDPR, gdpr, "GDPR");
  // The addresses are read at the click, so a later change of the fields still counts.
  if (engine::Button* b = btnPrivacyPolicy.get())
    privacyClick_ = b->on_click().subscribe([this] { OpenBrowser(privacyPolicyURL); });
  if (engine::Button* b = btnTermsOfUse.get())
    termsClick_ = b->on_click().subscribe([this] { OpenBrowser(termsOfUseURL); });
  if (engine::Button* b = btnPrivacySettings.get())
    privacySettingsClick_ = b->on_click().subscribe([this] { OnPrivacySettingsButtonClick(); });
}

void SettingPanel::start() {
  // The switches store "off" while the marks mean "on", hence the negation.
  set_active(obj_vibration, !game_switches::vibration_off(), "obj_vibration");
  set_active(obj_sound, !game_switches::sound_off(), "obj_sound");
}

void SettingPanel::on_enable() {
  const bool left_hand = StoragePrefs::GetInt("is_leftHand", 0) != 0;
  if (engine::Object* hand = btn_switchHand.get()) {
    // The children are looked up and set separately, so when one is missing the other is still
    // updated.
    engine::Object* l = hand->find_child("L");
    engine::Object* r = hand->find_child("R");
    if (l) l->set_active(!left_hand);
    if (r) r->set_active(left_hand);
    if (!l || !r) engine::log::error(std::string(kLogPrefix) + "btn_switchHand has no child \"L\" or \"R\"");
  } else {
    engine::log::error(std::string(kLogPrefix) + "btn_switchHand is not set");
  }
  if (QVPManager* facade = QVPManager::Instance.get()) facade->HideNative();
}

void SettingPanel::on_destroy() {
  // The click handlers capture this, so none may stay bound once the panel is gone.
  termsClick_.reset();
  privacyClick_.reset();
  privacySettingsClick_.reset();
  vibrationClick_.reset();
  soundClick_.reset();
}

void SettingPanel::ToggleVibration(engine::Object* mark) {
  const bool now_off = flip_switch("is_vibration_off", &SingletonClass::IS_VIBRATION_OFF);
  // A null mark is allowed: the switch is flipped and stored all the same.
  if (mark) mark->set_active(!now_off);
}

void SettingPanel::ToggleSound(engine::Object* mark) {
  const bool now_off = flip_switch("is_sound_off", &SingletonClass::IS_SOUND_OFF);
  if (mark) mark->set_active(!now_off);
}

// Opens the static publisher address, not privacyPolicyURL, which belongs to btnPrivacyPolicy.
void SettingPanel::GoToPrivacyPolicy() { OpenBrowser(publisherPrivacyPageURL); }

void SettingPanel::OpenBrowser(const std::string& url) {
  if (url.empty()) {
    engine::log::warning(std::string(kLogPrefix) + "no address to open");
    return;
  }
  engine::Device::open_url(url);
}

void SettingPanel::OnPrivacySettingsButtonClick() {
  if (QVPManager* facade = QVPManager::Instance.get()) facade->ShowPrivacySettings();
  else engine::log::warning(std::string(kLogPrefix) + "no QVPManager to show the privacy settings");
}

void SettingPanel::bind_switches(engine::Button* vibration, engine::Button* sound) {
  // The old bindings go first, so a second call moves the switches to the new buttons, and a null
  // button leaves its switch unbound.
  vibrationClick_.reset();
  soundClick_.reset();
  if (vibration) vibrationClick_ = vibration->on_click().subscribe([this] { ToggleVibration(obj_vibration.get()); });
  if (sound) soundClick_ = sound->on_click().subscribe([this] { ToggleSound(obj_sound.get()); });
}
