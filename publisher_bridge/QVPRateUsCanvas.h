#pragma once
// The rate-us dialog: its child image "GameIconImage" shows the game's icon, its child text
// "TitleText" the question. Nothing in this program creates it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"

namespace Wexmoor::QVPlugins {

class QVPRateUsCanvas : public engine::Component {
 public:
  void Init(std::function<void()> goToStoreAction, std::function<void()> neverAction, std::function<void()> laterAction,
            std::function<void()> closeAction, std::string_view iconExtension);
  void start() override;
  void OnClickGoToStore();
  void OnClickNever();
  void OnClickLater();
  void OnClickClose();

  static constexpr const char* kProductName = "Frothwick";

 private:
  std::function<void()> goToStore_, never_, later_, close_;
};

}  // namespace Wexmoor::QVPlugins
