#include "foundation/common/CommonPopup.h"

#include <stdexcept>
#include <utility>

#include "engine/async/main_context.h"
#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/support/log.h"
#include "foundation/common/CommonUtil.h"

namespace Game::Common {

engine::Task<engine::Ref<CommonPopup>> CommonPopup::CreateAsync(std::string resPath) {
  auto source = std::make_shared<engine::TaskCompletionSource<engine::Ref<CommonPopup>>>();
  auto fail = [source](const std::string& why) {
    engine::log::error("CommonPopup: " + why);
    source->try_set_exception(std::make_exception_ptr(std::runtime_error(why)));
  };
  if (!engine::Resources::has_template(resPath)) {
    fail("no popup template at \"" + resPath + "\"");
    return source->task();
  }
  // The load completes on the main thread, in the continuations of this frame (or the next one
  // when asked for outside a frame), never inside this call.
  const bool posted = engine::Engine::get().main_context().post([source, resPath, fail] {
    if (!engine::Resources::has_template(resPath)) return fail("no popup template at \"" + resPath + "\"");
    engine::Object* instance = engine::Resources::instantiate(resPath);
    if (!instance) return fail("the template at \"" + resPath + "\" built nothing");
    CommonPopup* popup = instance->get_component<CommonPopup>();
    if (!popup) {
      engine::destroy(instance);
      return fail("the template at \"" + resPath + "\" has no popup component");
    }
    engine::Engine::get().keep_across_loads(instance);
    source->try_set_result(engine::Ref<CommonPopup>(popup));
  });
  if (!posted) fail("the engine is closing; \"" + resPath + "\" was not loaded");
  return source->task();
}

void CommonPopup::OnCloseClicked() {
  if (!OnCloseClickedEvent.empty()) OnCloseClickedEvent.raise();
}

engine::Task<void> CommonPopup::CloseAsync() {
  if (!closing_.valid()) closing_ = RunClose(engine::Ref<CommonPopup>(this), animator);
  return closing_;
}

engine::Task<void> CommonPopup::RunClose(engine::Ref<CommonPopup> self, engine::Ref<engine::Animator> animator) {
  co_await CommonUtil::PlayAnimAsync(std::move(animator), "close");
  // The popup may have gone meanwhile (its object destroyed with a scene, say).
  if (CommonPopup* popup = self.get()) engine::destroy(&popup->object());
}

}  // namespace Game::Common
