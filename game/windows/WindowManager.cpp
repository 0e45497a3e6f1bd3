/*
 * Keeps the stack of open windows and decides what the back key does to the top one. Windows are
 * shown when pushed and hidden when removed. The service layer is offered each back press first;
 * if it declines, OnBack picks an action by the top window's name: a call to the level-end
 * controller, the window's own close, or a plain pop. The hand-over marker, also implemented here,
 * sits on the window itself and is shared with the result buttons, so a tap and a back press
 * cannot both leave one showing.
 */
#include "game/windows/WindowManager.h"

#include <algorithm>
#include <string>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/support/log.h"
#include "game/SingletonClass.h"
#include "game/windows/IBackClosable.h"
#include "game/windows/IBackKeyClosing.h"
#include "game/windows/ILevelEndActions.h"
#include "game/windows/Tutorial.h"
#include "game/windows/WindowHandOver.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPManager.h"
#include "publisher_bridge/QVPServices.h"

using Wexmoor::QVPlugins::QVPNativeCampaign;
using Wexmoor::QVPlugins::QVPRateUsCanvas;

// Bottom first, top last. A push does not look for an earlier entry, so a window pushed twice is
// listed twice.
std::vector<engine::Ref<engine::Object>> WindowManager::list_openWindows;

// ---- one hand-over per showing ----------------------------------------------------------------

engine::Object* WindowHandOver::ScopeOf(engine::Object& element) {
  // The walk starts at the element itself, so a window that is on the stack is its own scope. The
  // result is never null, and callers dereference it unchecked.
  for (engine::Object* o = &element; o; o = o->parent())
    if (WindowManager::IsOpen(o)) return o;
  return &element;
}

bool WindowHandOver::IsHandedOver(const engine::Object& window) {
  const WindowHandOver* marker = window.get_component<WindowHandOver>();
  // A window without a marker has not been left yet; asking does not add one.
  return marker && marker->handedOver_;
}

bool WindowHandOver::TryHandOver(engine::Object& window) {
  WindowHandOver* marker = window.get_component<WindowHandOver>();
  if (!marker) marker = window.add_component<WindowHandOver>();
  if (marker->handedOver_) return false;
  // Set after the component is added, because the marker's on_enable clears the flag.
  marker->handedOver_ = true;
  return true;
}

void WindowHandOver::Release(engine::Object& window) {
  if (WindowHandOver* marker = window.get_component<WindowHandOver>()) marker->handedOver_ = false;
}

// ---- the stack ----------------------------------------------------------------------------------

WindowManager::WindowManager() {
  // The pointer form of any_cast gives null unless the argument holds exactly an engine::Object*;
  // a call with another type is ignored.
  register_method("AddWindow", [](const engine::MethodArg& arg) {
    if (auto* w = std::any_cast<engine::Object*>(&arg)) AddWindow(*w);
  });
  register_method("RemoveWindow", [](const engine::MethodArg&) { RemoveWindow(); });
  register_method("CloseWindow", [](const engine::MethodArg&) { CloseWindow(); });
  register_method("CloseMe", [this](const engine::MethodArg& arg) {
    if (auto* w = std::any_cast<engine::Object*>(&arg)) CloseMe(*w);
  });
  register_method("ExitGame", &WindowManager::ExitGame);
}

void WindowManager::DropDestroyed() {
  // A window whose object is gone can be neither shown nor hidden: it has left the stack.
  std::erase_if(list_openWindows, [](const engine::Ref<engine::Object>& w) { return !w || w->destroy_pending(); });
}

engine::Object* WindowManager::Top() {
  DropDestroyed();
  return list_openWindows.empty() ? nullptr : list_openWindows.back().get();
}

// Compares addresses without purging the list first. A handle whose object is gone yields null,
// which cannot equal the non-null window asked for.
bool WindowManager::IsOpen(const engine::Object* window) {
  if (!window) return false;
  return std::any_of(list_openWindows.begin(), list_openWindows.end(),
                     [window](const engine::Ref<engine::Object>& w) { return w.get() == window; });
}

// Searches from the bottom, so for a window listed twice it takes the lower entry, whereas
// RemoveWindow(window) takes the upper one.
bool WindowManager::RemoveFromList(const engine::Object* window) {
  if (!window) return false;
  auto it = std::find_if(list_openWindows.begin(), list_openWindows.end(),
                         [window](const engine::Ref<engine::Object>& w) { return w.get() == window; });
  if (it == list_openWindows.end()) return false;
  list_openWindows.erase(it);
  return true;
}

void WindowManager::AddWindow(engine::Object* window) {
  if (!window) {
    engine::log::error("WindowManager: AddWindow without a window");
    return;
  }
  window->set_active(true);
  WindowHandOver::Release(*window);
  list_openWindows.emplace_back(window);
}

void WindowManager::RemoveWindow() {
  // Top purges destroyed entries first, so the last entry is the window hidden here and the pop
  // below removes that same one.
  engine::Object* top = Top();
  if (!top) return;
  top->set_active(false);
  list_openWindows.pop_back();
}

void WindowManager::RemoveWindow(engine::Object* window) {
  if (!window) return;
  // Hides the window even when it is not on the stack, unlike CloseMe, which hides only a listed
  // one.
  window->set_active(false);
  auto it = std::find_if(list_openWindows.rbegin(), list_openWindows.rend(),
                         [window](const engine::Ref<engine::Object>& w) { return w.get() == window; });
  // erase needs a forward iterator, and base() points one place past the element, hence the
  // next(). In a stack A, B, A the search finds index 2, whose base() is 3; after next() it is 2,
  // so the upper A goes.
  if (it != list_openWindows.rend()) list_openWindows.erase(std::next(it).base());
}

void WindowManager::CloseMe(engine::Object* window) {
  // A null window is never found in the list, so it is not dereferenced. The campaign step below
  // runs whether or not anything was closed.
  if (RemoveFromList(window)) window->set_active(false);
  const ILevelEndActions* levelEnd = LevelEnd();
  const engine::Object* results = levelEnd ? levelEnd->ResultsPanel() : nullptr;
  if (results && results->active_self()) return;
  QVPManager* facade = QVPManager::Instance.get();
  if (facade && facade->IsNativeCampaignEventEnabled()) QVPNativeCampaign::Show("mainScreen");
}

void WindowManager::ExitGame() {
  engine::log::info("WindowManager: ExitGame");
  engine::Engine::get().request_quit();
}

// ---- the back key -------------------------------------------------------------------------------

void WindowManager::start() { Tutorial::ShowOnFirstRun(); }

void WindowManager::update() {
  if (!engine::Input::back_key_down()) return;
  QVPManager* facade = QVPManager::Instance.get();
  const bool consumed = facade ? facade->OnBackPressed() : Wexmoor::QVPlugins::QVPCore::OnBackPressed();
  if (consumed) return;  // the native layer's own dialog took it
  OnBack();
}

// Gives null both for an empty handle and for an object that does not implement the interface;
// callers must check.
ILevelEndActions* WindowManager::LevelEnd() const {
  return dynamic_cast<ILevelEndActions*>(gameManager.get());
}

void WindowManager::HandToLevelEnd(engine::Object& top, void (ILevelEndActions::*action)()) {
  // Looked up before the window is marked. Marking it with no controller to act would make its
  // buttons drop their clicks although nothing had left the window.
  ILevelEndActions* levelEnd = LevelEnd();
  if (!levelEnd) {
    engine::log::error("WindowManager: no level-end controller for the back key on \"" + top.name() + "\"");
    return;
  }
  if (!WindowHandOver::TryHandOver(top)) return;  // already on its way out (a fade runs)
  (levelEnd->*action)();
}

namespace {

IBackKeyClosing* BackKeyClosing(engine::Object& window) {
  for (const auto& c : window.components())
    if (auto* closing = dynamic_cast<IBackKeyClosing*>(c.get())) return closing;
  return nullptr;
}

}  // namespace

void WindowManager::OnBack() {
  engine::Object* top = Top();
  if (!top) {
    // The popup becomes the top window, so a second back press finds it, matches none of the names
    // below and pops it again.
    AddWindow(exitPopUp.get());
    return;
  }
  const std::string& name = top->name();
  if (name == "CanvasTutorial") {
    // The handle is preferred, then the component on the window itself; with neither, the overlay
    // is just popped and the tutorial is not stored as done.
    Tutorial* t = tutorial.get();
    if (!t) t = top->get_component<Tutorial>();
    if (t) t->SkipTutorial();
    else RemoveWindow();
  } else if (name == "QVPRateUsCanvas(Clone)") {
    engine::Object* dialog = engine::Engine::get().find("QVPRateUsCanvas(Clone)");
    rateUs = dialog ? dialog->get_component<QVPRateUsCanvas>() : nullptr;
    // Nothing is popped in this branch; the press goes to the dialog's "later" choice.
    if (QVPRateUsCanvas* r = rateUs.get()) r->OnClickLater();
  } else if (name == "PriceMachine") {
    const IBackClosable* chest = nullptr;
    for (const auto& c : top->components())
      if ((chest = dynamic_cast<const IBackClosable*>(c.get()))) break;
    // A refusal uses up the press: the chest stays on top and nothing else happens. A window
    // without the interface stays open too.
    if (chest && chest->IsCloseEnabled()) RemoveWindow();
  } else if (name == "GameOver") {
    const SingletonClass* shared = SingletonClass::instance.get();
    // The cast drops any fraction: for a limit of 100, a progress of 99.9 counts as 99 and leads
    // to NextLevel, while 100 leads to SkipRewardMysteryBox. Without the shared state no box is
    // due.
    const bool boxDue = shared && static_cast<int>(shared->MYSTERY_BOX_PROGRESS) >= shared->MYSTERY_BOX_LIMIT;
    HandToLevelEnd(*top, boxDue ? &ILevelEndActions::SkipRewardMysteryBox : &ILevelEndActions::NextLevel);
  } else if (name == "mystery_box") {
    HandToLevelEnd(*top, &ILevelEndActions::TapToContinue);
  } else if (name == "btn_bonusContinue" || name == "panel_bonusLevel") {
    HandToLevelEnd(*top, &ILevelEndActions::ContinueBonus);
  } else if (name == "btn_peelingContinue") {
    HandToLevelEnd(*top, &ILevelEndActions::ContinuePeeling);
  } else if (name == "btn_glitterContinue") {
    HandToLevelEnd(*top, &ILevelEndActions::EndGlitter);
  } else if (name == "panel_soapEditLevel") {
    // The interface test comes after the named cases, so a window with one of those names never
    // reaches its own CloseByBackKey.
    HandToLevelEnd(*top, &ILevelEndActions::ContinueSoapEdit);
  } else if (IBackKeyClosing* closing = BackKeyClosing(*top)) {
    // Popped as any other window, through its own close (the soap maker gives the knife and the
    // designed bar back).
    closing->CloseByBackKey();
  } else {
    RemoveWindow();
  }
}
