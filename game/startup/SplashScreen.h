#pragma once
// The start-up scene's controller. It starts the game-services registry with the game's
// session-state configuration, runs the update check, and then loads the main scene
// "Frothwick" or shows the optional or the mandatory update popup, whose buttons take over.
//
// A failing registry or update check does not leave the player on a frozen start-up: the
// failure is logged and the game goes on as with no update required (the services that did
// start stay started; a session state that did not start is named in an error line).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/async/routine.h"
#include "engine/async/task.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "game_services/ForceUpdateContext.h"

class SplashScreen : public engine::Component {
 public:
  static constexpr const char* kMainScene = "Frothwick";

  // The update check the start-up runs: the game services' ForceUpdate::Run unless replaced
  // (tests).
  using UpdateCheck = std::function<engine::Task<Quillfen::GameServices::ForceUpdateContext>()>;
  static void SetUpdateCheck(UpdateCheck check);
  // The store page the update buttons open (a setting).
  static void SetStorePageUrl(std::string url);
  static const std::string& StorePageUrl();
  // The scene the start-up goes on to: the main scene unless the program names another.
  static void SetNextScene(std::string name);
  static const std::string& NextScene();

  engine::Ref<engine::Object> _mandatoryUpdatePopup;
  engine::Ref<engine::Object> _optionalUpdatePopup;

  void awake() override;
  void start() override;

  void OnOptionalUpdateButtonClicked();
  void OnOptionalLaterButtonClicked();
  void OnMandatoryUpdateClicked();
  void LoadNextScene();

  // The outcome of the update check, once it completed.
  const std::optional<Quillfen::GameServices::ForceUpdateContext>& UpdateContext() const { return _updateContext; }
  bool IsStartUpDone() const { return startUpDone_; }

 private:
  engine::Routine StartUp();
  void ReportChoice(void (Quillfen::GameServices::ForceUpdateContext::*report)() const);

  std::optional<Quillfen::GameServices::ForceUpdateContext> _updateContext;
  bool startUpDone_ = false;
  bool loading_ = false;
};
