#include "game/startup/SplashScreen.h"

#include <exception>
#include <utility>

#include "engine/core/engine.h"
#include "engine/device/device.h"
#include "engine/support/format.h"
#include "engine/support/log.h"
#include "foundation/connectivity/ConnectivityManager.h"
#include "game/startup/GameServiceDeclarations.h"
#include "game_services/ForceUpdate.h"
#include "game_services/core/Main.h"
#include "session_state/profiles.h"
#include "session_state/qvp_event_reporter.h"
#include "session_state/session_state_plugin.h"
#include "session_state/sinks.h"

namespace SS = Quillfen::GameServices::SessionState;
using Quillfen::GameServices::ForceUpdate;
using Quillfen::GameServices::ForceUpdateContext;
using Quillfen::GameServices::UpdateRequirement;

namespace {

SplashScreen::UpdateCheck& update_check() {
  static SplashScreen::UpdateCheck check;
  return check;
}

std::string& store_page_url() {
  static std::string url = "market://details?id=com.frothwick.game";
  return url;
}

std::string& next_scene() {
  static std::string name = SplashScreen::kMainScene;
  return name;
}

// The game's session-state configuration. The registry hands it to the session state, which may
// start after this scene is gone, so it lives as long as the process.
SS::SessionStateConfig* session_state_config() {
  static SS::SessionStateConfig config = [] {
    SS::SessionStateConfig c;
    c.ProfileTemplate = SS::ProfileDefs::Production;
    c.EventReporter = std::make_shared<SS::Sample::QVPEventReporter>();
    c.DataSerializer = std::make_shared<JsonDataSerializer>();
    return c;
  }();
  return &config;
}

}  // namespace

void SplashScreen::SetUpdateCheck(UpdateCheck check) { update_check() = std::move(check); }
void SplashScreen::SetStorePageUrl(std::string url) { store_page_url() = std::move(url); }
const std::string& SplashScreen::StorePageUrl() { return store_page_url(); }
void SplashScreen::SetNextScene(std::string name) { next_scene() = std::move(name); }
const std::string& SplashScreen::NextScene() { return next_scene(); }

void SplashScreen::awake() {
  // The first use creates the connectivity monitor.
  engine::log::info(engine::format_text("~~~~ SplashScreen.Awake - {0}", Game::Connectivity::ConnectivityManager::Instance()->IsConnected()));
}

void SplashScreen::start() { start_routine(StartUp()); }

engine::Routine SplashScreen::StartUp() {
  namespace Core = Quillfen::GameServices::Core;
  frothwick::startup::DeclareGameServices();
  frothwick::startup::WireGameServices();

  engine::Task<void> init;
  try {
    init = Core::Main::Init(session_state_config());
  } catch (...) {
    init = engine::task_from_exception<void>(std::current_exception());
  }
  {
    engine::WaitUntil done{[init] { return init.is_completed(); }};
    co_yield done;
  }
  if (!init.is_succeeded())
    engine::log::error("SplashScreen: the game services did not all start: " +
                       (init.is_faulted() ? engine::error_text(init.first_error()) : std::string("cancelled")));
  if (!SS::SessionStatePlugin::IsInitialized())
    engine::log::error("SplashScreen: the session state did not start; the game's progress will not be saved");

  engine::Task<ForceUpdateContext> check;
  try {
    // The check's work belongs to the engine, not to this scene: an answer that comes after the
    // check's budget is still kept for the next launch once the main scene has replaced this one.
    engine::OwnerScope own(nullptr);
    check = update_check() ? update_check()() : ForceUpdate::Run(std::nullopt);
  } catch (...) {
    check = engine::task_from_exception<ForceUpdateContext>(std::current_exception());
  }
  {
    engine::WaitUntil done{[check] { return check.is_completed(); }};
    co_yield done;
  }
  if (check.is_succeeded()) {
    _updateContext = check.result();
  } else {
    engine::log::error("SplashScreen: the update check failed; going on without an update: " +
                       (check.is_faulted() ? engine::error_text(check.first_error()) : std::string("cancelled")));
    _updateContext.emplace(UpdateRequirement::None, 0);
  }
  startUpDone_ = true;
  switch (_updateContext->UpdateRequirement()) {
    case UpdateRequirement::None: LoadNextScene(); break;
    case UpdateRequirement::Optional:
      if (engine::Object* popup = _optionalUpdatePopup.get()) popup->set_active(true);
      break;
    case UpdateRequirement::Mandatory:
      if (engine::Object* popup = _mandatoryUpdatePopup.get()) popup->set_active(true);
      break;
  }
}

void SplashScreen::OnOptionalUpdateButtonClicked() {
  engine::Device::open_url(StorePageUrl());
  if (_updateContext) ReportChoice(&ForceUpdateContext::ReportUpdateSelected);
}

void SplashScreen::OnOptionalLaterButtonClicked() {
  if (engine::Object* popup = _optionalUpdatePopup.get()) popup->set_active(false);
  if (_updateContext) ReportChoice(&ForceUpdateContext::ReportLaterSelected);
  LoadNextScene();
}

void SplashScreen::OnMandatoryUpdateClicked() {
  engine::Device::open_url(StorePageUrl());
  if (_updateContext) ReportChoice(&ForceUpdateContext::ReportUpdateSelected);
}

void SplashScreen::ReportChoice(void (ForceUpdateContext::*report)() const) {
  // A choice the outcome does not allow is the caller's mistake; the button still does its part.
  try {
    ((*_updateContext).*report)();
  } catch (const std::exception& e) {
    engine::log::error(std::string("SplashScreen: ") + e.what());
  }
}

void SplashScreen::LoadNextScene() {
  // A second press of the later button while the scene loads starts no second load.
  if (loading_) return;
  loading_ = true;
  engine::Engine::get().load_scene_async(next_scene());
}
