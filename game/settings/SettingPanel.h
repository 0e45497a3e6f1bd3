#pragma once
// The settings panel: the sound and vibration switches, the hand switch's mark, and the
// privacy and terms links.
//
// The scene builder sets the fields below on an inactive object and then activates it: the
// panel binds its buttons when it awakes. The two switches are bound with bind_switches (or
// by calling ToggleVibration / ToggleSound, also by name, with the mark as argument).
//
// Stored keys (through StoragePrefs, in the saved record): "is_vibration_off", "is_sound_off"
// (written here), "is_leftHand" (read here). The working copies are the shared state's
// IS_VIBRATION_OFF and IS_SOUND_OFF.
#include <string>

#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/ui/selectable.h"

class SettingPanel : public engine::Component {
 public:
  // The publisher's privacy page, opened by GoToPrivacyPolicy (a setting of the program).
  static std::string publisherPrivacyPageURL;

  engine::Ref<engine::Object> obj_vibration;  // the "on" mark of the vibration switch
  engine::Ref<engine::Object> obj_sound;      // the "on" mark of the sound switch
  engine::Ref<engine::Object> NonGDPR;        // layout without the privacy-settings button
  engine::Ref<engine::Object> GDPR;           // layout with it
  engine::Ref<engine::Button> btnTermsOfUse;
  engine::Ref<engine::Button> btnPrivacyPolicy;
  engine::Ref<engine::Button> btnPrivacySettings;
  std::string termsOfUseURL = "https://frothwick.example/terms-of-use";
  std::string privacyPolicyURL = "https://frothwick.example/privacy-policy";
  engine::Ref<engine::Object> btn_switchHand;  // children "L" and "R"

  SettingPanel();

  void awake() override;
  void start() override;
  void on_enable() override;
  void on_destroy() override;

  // Flip the switch and show `mark` when it is now on, hide it when off.
  void ToggleVibration(engine::Object* mark);
  void ToggleSound(engine::Object* mark);

  void GoToPrivacyPolicy();
  void OpenBrowser(const std::string& url);
  void OnPrivacySettingsButtonClick();

  // Binds the two switch buttons to ToggleVibration(obj_vibration) and ToggleSound(obj_sound);
  // the bindings go with the panel.
  void bind_switches(engine::Button* vibration, engine::Button* sound);

 private:
  engine::Subscription termsClick_, privacyClick_, privacySettingsClick_, vibrationClick_, soundClick_;
};
