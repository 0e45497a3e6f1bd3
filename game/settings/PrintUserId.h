#pragma once
// The user-id label of the settings panel. Every time it is shown it logs the coupon service's
// user id (the installation id); with an id it switches off the LocalizedText on its object
// (so that it does not overwrite the label), shows "User ID: " and the id in its label and
// copies the id to the clipboard. Without one the label keeps its localized text.
#include <functional>
#include <string>

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"

class PrintUserId : public engine::Component {
 public:
  // Where the user id comes from: the coupon service's installation id. The program sets it
  // when the game services start; until then the id is empty.
  using UserIdSource = std::function<std::string()>;
  static void SetUserIdSource(UserIdSource source);

  // The label; the Text on this object when not set.
  engine::Ref<engine::Text> label;

  void on_enable() override;
};
