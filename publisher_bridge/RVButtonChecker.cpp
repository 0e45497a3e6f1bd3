/*
 * Keeps a rewarded-video button in step with ad readiness while the component is enabled, through
 * a subscription that on_disable drops.
 */
#include "publisher_bridge/RemoteConfigHelper.h"

#include "engine/ui/selectable.h"
#include "publisher_bridge/QVPRewardedAds.h"

using Wexmoor::QVPlugins::QVPRewardedAds;

namespace RVSupport {

void RVButtonChecker::on_enable() {
  ready_ = QVPRewardedAds::ReadyEvent.subscribe([this](bool ready) { SetRewardedButtonState(ready); });
  // The event reports only later changes, so the current state is read once here.
  SetRewardedButtonState(QVPRewardedAds::IsReady());
}

void RVButtonChecker::on_disable() { ready_.reset(); }

void RVButtonChecker::SetRewardedButtonState(bool isRvReady) {
  auto* button = object().get_component<engine::Button>();
  // Without a Button on the object, the linked texts and images keep their colours too.
  if (!button) return;
  button->set_interactable(isRvReady);
  const engine::Color colour = isRvReady ? engine::Color{1, 1, 1, 1} : engine::Color{0.5f, 0.5f, 0.5f, 1};
  for (auto& t : button_Text)
    if (engine::Text* text = t.get()) text->set_color(colour);
  for (auto& i : image_Color)
    if (engine::Image* img = i.get()) img->set_color(colour);
}

}  // namespace RVSupport
