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
  // The user id is the coupon service's (the installation id it was started with; empty until
  // then). A source set here replaces it (tests).
  using UserIdSource = std::function<std::string()>;
  static void SetUserIdSource(UserIdSource source);

  // The label; the Text on this object when not set.
  engine::Ref<engine::Text> label;

  void on_enable() override;
};
