/*
 * Runs one option tile, from its button and video lock to its selection marks. `Initialize` binds
 * an option and the callback, and a tap then either selects the tile or asks for a rewarded video
 * that unlocks and selects it. Each selection ends in `SetSelected`, which reports to the
 * callback. Ad readiness events reach the tile from `awake` until `on_destroy`.
 */
#include "game_features/stageeditor/OptionView.h"

#include <typeinfo>

#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game_features/stageeditor/ColorOption.h"
#include "game_features/stageeditor/IconOption.h"
#include "game_features/stageeditor/PatternOption.h"
#include "game_features/stageeditor/ShapeOption.h"
#include "publisher_bridge/QVPEvents.h"
#include "publisher_bridge/QVPManager.h"

namespace {
void show(const engine::Ref<engine::Object>& o, bool on) {
  if (engine::Object* p = o.get()) p->set_active(on);
}
engine::Image* image_of(const engine::Ref<engine::Object>& o) { return o ? o->get_component<engine::Image>() : nullptr; }
}  // namespace

void OptionView::awake() {
  optionButton = object().get_component<engine::Button>();
  engine::Ref<OptionView> self(this);
  if (optionButton) click_ = optionButton->on_click().add([self] {
    if (OptionView* v = self.get()) v->OnTap();
  });
  ready_ = Wexmoor::QVPlugins::QVPRewardedAdsEvents::ReadyEvent.subscribe([self](bool ready) {
    if (OptionView* v = self.get()) v->SetInteractable(ready);
  });
}

void OptionView::on_destroy() {
  if (optionButton && click_) optionButton->on_click().remove(click_);
  click_ = 0;
  ready_.reset();
}

void OptionView::Initialize(std::shared_ptr<Option> o, std::function<void(OptionView&)> onViewSelected) {
  option = std::move(o);
  // The lock is set before `SetInteractable`, which ignores tiles that are not locked.
  isRvLocked = option && option->optionType == OptionType::Rewarded;
  QVPManager* f = QVPManager::Instance.get();
  SetInteractable(f && f->IsRvReady());
  OnViewSelected = std::move(onViewSelected);
  // Repeats the current state on the marks; a tile already selected reports to the new callback at
  // once.
  SetSelected(isSelected);
  show(rvIcon, isRvLocked);
  engine::Image* icon = image_of(optionIcon);
  if (!icon || !option) return;
  if (auto* shape = dynamic_cast<ShapeOption*>(option.get())) icon->set_sprite(shape->GetIcon());
  else if (auto* pattern = dynamic_cast<PatternOption*>(option.get())) icon->set_sprite(pattern->GetIcon());
  else if (const Option& o = *option; typeid(o) == typeid(ColorOption))
    icon->set_color(static_cast<const ColorOption&>(o).GetColor());
}

void OptionView::SetInteractable(bool rvReady) {
  if (!isRvLocked) return;
  if (optionButton) optionButton->set_interactable(rvReady);
  if (engine::Image* badge = image_of(rvIcon)) badge->set_color(rvReady ? rvIconColor : rvIconColorFaded);
}

void OptionView::SetSelected(bool selected) {
  isSelected = selected;
  show(selectedIcon, selected);
  show(selectedBorder, selected);
  // Only selecting is reported. Clearing a tile stays silent, so the list can clear the others
  // from inside this callback without starting another round.
  if (selected && OnViewSelected) OnViewSelected(*this);
}

void OptionView::OnTap() {
  if (!isRvLocked) {
    SetSelected(true);
    return;
  }
  QVPManager* f = QVPManager::Instance.get();
  if (!f) return;
  // The tile may be gone when the video pays: the handle answers null then.
  engine::Ref<OptionView> self(this);
  f->ShowRV(kPlacement, [self] {
    OptionView* v = self.get();
    if (!v) return;
    // Only this tile is unlocked: the option keeps its rewarded type, so a tile initialized with
    // it later is locked again.
    v->isRvLocked = false;
    show(v->rvIcon, false);
    v->SetSelected(true);
  }, [] {});
}
