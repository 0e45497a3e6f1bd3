#pragma once
// One tile of the stage editor's option list: its icon, the marks of the chosen tile and the
// video-lock badge. A locked tile asks for a rewarded video and is chosen once it pays.
#include <functional>
#include <memory>

#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/render/color.h"
#include "game_features/stageeditor/Option.h"

namespace engine {
class Button;
class Image;
}  // namespace engine

class OptionView : public engine::Component {
 public:
  static constexpr const char* kPlacement = "customSoapEditor";

  engine::Ref<engine::Object> optionIcon;
  engine::Ref<engine::Object> selectedIcon, selectedBorder;
  engine::Ref<engine::Object> rvIcon;
  // As the tile is made: 200 (not 200/255) for red, green and blue, alpha one half.
  engine::Color rvIconColorFaded{200.0f, 200.0f, 200.0f, 0.5f};
  engine::Color rvIconColor{1, 1, 1, 1};
  engine::Button* optionButton = nullptr;
  int id = 0;  // not used
  std::shared_ptr<Option> option;
  bool isSelected = false;
  bool isRvLocked = false;
  std::function<void(OptionView&)> OnViewSelected;

  void awake() override;
  void on_destroy() override;

  void Initialize(std::shared_ptr<Option> option, std::function<void(OptionView&)> onViewSelected);
  void SetSelected(bool selected);
  void SetInteractable(bool rvReady);

 private:
  void OnTap();
  engine::Subscription ready_;
  std::uint64_t click_ = 0;
};
