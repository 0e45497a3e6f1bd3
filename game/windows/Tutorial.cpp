/*
 * Runs the demo as a two-state cycle. SpawnSoap replaces the bar and sets the knife moving toward
 * the end position, update turns it there, and its arrival back at the start calls SpawnSoap
 * again. The bar is held in the shared state's currentSoap, where the rest of the game also finds
 * it, so skipping destroys it before asking for the next level. ShowOnFirstRun and SkipTutorial
 * mirror each other: what one hides, the other shows.
 */
#include "game/windows/Tutorial.h"

#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/engine.h"
#include "engine/support/log.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/SingletonClass.h"
#include "game/bundles/AssetBundleManager.h"
#include "game/bundles/AssetBundlesManager.h"
#include "game/knife/TouchHandler.h"
#include "game/windows/WindowManager.h"
#include "publisher_bridge/QVPManager.h"

namespace {

// One step of at most `maxStep` from `from` toward `to`; lands exactly on `to` when it is
// within reach.
glm::vec3 move_towards(glm::vec3 from, glm::vec3 to, float maxStep) {
  const glm::vec3 d = to - from;
  const float distance = glm::length(d);
  // Returning the target itself makes the last step exact and keeps a zero distance out of the
  // division below. From 0 toward 10 with a step of 3 the results are 3, 6, 9 and then 10.
  if (distance <= maxStep || distance == 0.0f) return to;
  return from + d / distance * maxStep;
}

}  // namespace

Tutorial::Tutorial() { register_method("SkipTutorial", &Tutorial::SkipTutorial); }

void Tutorial::start() { SpawnSoap(); }

void Tutorial::SpawnSoap() {
  SingletonClass* shared = SingletonClass::instance.get();
  if (shared && shared->currentSoap) engine::destroy(shared->currentSoap.get());
  const std::string name = "soap" + std::to_string(SingletonClass::soap_number());
  engine::Object* bar = nullptr;
  if (std::optional<BundleTemplate> t = AssetBundleManager::LoadAsset(name))
    bar = t->instantiate(glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  // Stores null when the bundle gives no template. That replaces the handle to the bar destroyed
  // above, and the sweep goes on without a bar.
  if (shared) shared->currentSoap = bar;
  AssetBundlesManager::FixMaterials();
  engine::log::info(kDebugLine);
  if (QVPManager* facade = QVPManager::Instance.get()) facade->ShowNative("mainScreen");
  moveDown = true;
  moveUp = false;
}

void Tutorial::update() {
  engine::Object* knife = knife_tutorial.get();
  if (!knife) return;
  // Scaling by the frame time keeps the speed independent of the frame rate: 4 units per second
  // over a frame of 0.02 s gives a step of 0.08.
  const float step = playerMovementSpeed * engine::Time::delta_time();
  engine::Transform& t = knife->transform();
  if (moveDown) {
    const glm::vec3 p = t.position();
    // Only x is driven; y and z are taken from the current position, so the sweep keeps the
    // knife's height and depth.
    t.set_position(move_towards(p, {tutorialEndPos, p.y, p.z}, step));
    // The exact float comparison relies on move_towards returning the target itself on the last
    // step.
    if (t.position().x == tutorialEndPos) {
      moveDown = false;
      moveUp = true;
    }
  } else if (moveUp) {  // one move a frame, so no frame goes further than the speed allows
    const glm::vec3 p = t.position();
    t.set_position(move_towards(p, {tutorialStartPos, p.y, p.z}, step));
    if (t.position().x == tutorialStartPos) SpawnSoap();
  }
}

void Tutorial::SkipTutorial() {
  // Must come before the destroy below: after the first skip, currentSoap may already hold the
  // player's bar.
  if (skipped_) return;
  skipped_ = true;
  SingletonClass* shared = SingletonClass::instance.get();
  if (shared && shared->currentSoap) engine::destroy(shared->currentSoap.get());
  Game::StoragePrefs::SetInt("is_tutorialDone", 1);
  if (canvasMain) canvasMain->set_active(true);
  if (knife_tutorial) knife_tutorial->set_active(false);
  if (knife_main) knife_main->set_active(true);
  if (backgrnd_tutorial) backgrnd_tutorial->set_active(false);
  // The overlay closes its own window only: whatever was opened over it stays.
  WindowManager::RemoveWindow(&object());
  // The demo bar is gone: the knife controller puts the player's bar for this level on the table.
  if (shared) shared->goToNextLevel = true;
}

bool Tutorial::ShowOnFirstRun() {
  // A key that was never stored reads as 0 and so counts as a first run.
  if (Game::StoragePrefs::GetInt("is_tutorialDone", 0) == 1) return false;
  SingletonClass* shared = SingletonClass::instance.get();
  engine::Object* overlay = shared ? shared->canvasTutorial.get() : nullptr;
  // Leaves before anything is hidden, so without an overlay the game's canvas and knife stay as
  // they were.
  if (!overlay) return false;
  if (shared->canvasMain) shared->canvasMain->set_active(false);
  if (shared->knife_main) shared->knife_main->set_active(false);
  if (shared->knife_tutorial) shared->knife_tutorial->set_active(true);
  if (shared->backgrnd_tutorial) shared->backgrnd_tutorial->set_active(true);
  WindowManager::AddWindow(overlay);
  return true;
}
