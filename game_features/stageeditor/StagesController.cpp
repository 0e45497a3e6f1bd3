/*
 * Plays the stages one after another and then hands the designed bar to the level. Enabling the
 * object builds the progress row and loads the first stage, and each click on the next button
 * closes the current stage and opens the following one. After the last, FinishEditing starts a
 * fade and FinishAfterDelay restores the game view and hides the editor. stageId carries the
 * position: it is -1 before the first stage and again after finishing.
 */
#include "game_features/stageeditor/StagesController.h"

#include "engine/ui/selectable.h"
#include "game/SingletonClass.h"
#include "game/level/GameManager.h"
#include "game/soap/HandleCuttedSoap.h"

namespace {
void show(const engine::Ref<engine::Object>& o, bool on) {
  if (engine::Object* p = o.get()) p->set_active(on);
}
}  // namespace

void StagesController::awake() {
  // FinishEditing starts the routine by this name, so the two strings have to match.
  register_routine("FinishAfterDelay", &StagesController::FinishAfterDelay);
  engine::Ref<StagesController> self(this);
  if (nextStageButton) next_click_ = nextStageButton->on_click().add([self] {
    if (StagesController* c = self.get()) c->LoadNextStage();
  });
}

void StagesController::on_destroy() {
  // An id of 0 means no handler was added; resetting it afterwards prevents a second removal.
  if (nextStageButton && next_click_) nextStageButton->on_click().remove(next_click_);
  next_click_ = 0;
}

void StagesController::on_enable() {
  // Clears the lock left by the previous run, which would otherwise make LoadNextStage return at
  // once.
  finishing_ = false;
  if (SingletonClass* s = SingletonClass::instance.get()) s->isSoapEditMode = true;
  if (ProgressController* p = progressController.get()) p->Initialize(static_cast<int>(stages.size()));
  LoadNextStage();
}

void StagesController::LoadNextStage() {
  // Clicks during the closing delay are ignored, so the ending cannot start twice.
  if (finishing_) return;
  // With four stages, stageId 3 gives 4 == 3 + 1 and editing finishes. An empty list finishes at
  // once, since 0 == -1 + 1. The last stage gets no StageCompleted call on this path.
  if (static_cast<int>(stages.size()) == stageId + 1) {
    FinishEditing();
    return;
  }
  // Skipped on the first load, when stageId is -1 and there is no stage to close.
  if (stageId >= 0) {
    if (ProgressController* p = progressController.get()) p->SetProgress(stageId, ProgressState::Completed);
    if (OptionsController* o = optionsController.get()) o->ClearViews();
    if (Stage* st = stages[static_cast<std::size_t>(stageId)].get()) st->StageCompleted();
  }
  ++stageId;
  Stage* stage = stages[static_cast<std::size_t>(stageId)].get();
  if (StageTitleController* t = stageTitleController.get(); t && stage) t->SetTitle(stage->GetStageTitle());
  if (ProgressController* p = progressController.get()) p->SetProgress(stageId, ProgressState::InProgress);
  // A stage that is gone still takes its turn in the row; the next click moves past it.
  if (!stage) return;
  stage->SetupStage(optionsController.get(), frontMaterial, backMaterial, knife.get());
  stage->StartStage();
}

void StagesController::FinishEditing() {
  finishing_ = true;
  SingletonClass* s = SingletonClass::instance.get();
  if (GameManager* gm = s ? s->gameManager.get() : nullptr) gm->ExtraFade();
  if (ProgressController* p = progressController.get()) p->ClearProgressPoints();
  start_routine("FinishAfterDelay");
}

engine::Routine StagesController::FinishAfterDelay() {
  // Real time, so a changed game time scale does not alter the wait.
  co_yield engine::WaitRealSeconds{kFinishSeconds};
  if (OptionsController* o = optionsController.get()) o->ClearViews();
  show(knife, true);
  SingletonClass* s = SingletonClass::instance.get();
  // The bar waited while it was being edited; MyStart sets it going as the level.
  if (engine::Object* bar = s ? s->currentSoap.get() : nullptr)
    if (auto* soap = bar->get_component<HandleCuttedSoap>()) soap->MyStart();
  show(canvasManin, true);
  stageId = -1;
  show(editorCamera, false);
  show(regularCamera, true);
  // Comes last, once the game view is back and stageId is reset, so that enabling the object again
  // begins at the first stage.
  object().set_active(false);
}
