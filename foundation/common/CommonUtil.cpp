/*
 * Plays an animator state and waits out its length, as a routine for the caller's host or as a
 * task on the waiter's host.
 */
#include "foundation/common/CommonUtil.h"

#include <utility>

#include "foundation/common/AsyncWaiter.h"

namespace Game::Common {

namespace {

bool usable(const engine::Ref<engine::Animator>& animator) { return animator && animator->enabled(); }

}  // namespace

engine::Routine CommonUtil::PlayAnim(engine::Ref<engine::Animator> animator, std::string animName, Action endAction) {
  if (usable(animator)) {
    animator->play(animName);
    const engine::WaitInstruction endOfFrame = engine::EndOfFrame{};
    co_yield endOfFrame;
    // Checked again because the animator may have been destroyed or disabled during the yield. The
    // length is read only now, from whichever state is current after the end of the frame.
    if (usable(animator)) {
      const engine::WaitInstruction length = engine::WaitSeconds{animator->current_state_info().length};
      co_yield length;
    }
  }
  if (endAction) endAction();
}

engine::Task<void> CommonUtil::PlayAnimAsync(engine::Ref<engine::Animator> animator, std::string animName,
                                             Action endAction) {
  return AsyncWaiter::WaitForYieldAsync(PlayAnim(std::move(animator), std::move(animName), std::move(endAction)));
}

}  // namespace Game::Common
