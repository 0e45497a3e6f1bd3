#pragma once
// The user-id label of the settings panel. Every time it is shown it logs the coupon service's
// user id (the installation id) masked to its last four characters; with an id it switches off
// the LocalizedText on its object (so that it does not overwrite the label) and shows
// "User ID: " and the id in its label. Without one the label keeps its localized text. The id
// goes to the clipboard only when the label's own button is clicked.
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"

class PrintUserId : public engine::Component {
 public:
  // The user id is the coupon service's (the installation id it was started with; empty until
  // then). A source set here replaces it (tests).
  using UserIdSource = std::function<std::string()>;
  static void SetUserIdSource(UserIdSource source);

  // The id as the log shows it: every character but the last four replaced by '*' (an id of
  // four characters or fewer is masked whole).
  static std::string Masked(std::string_view id);

  // The label; the Text on this object when not set.
  engine::Ref<engine::Text> label;

  void awake() override;
  void on_enable() override;
  void on_destroy() override;
  // The label's button: copies the id shown to the clipboard.
  void CopyUserId();

 private:
  std::string shown_;
  engine::Subscription click_;
};
