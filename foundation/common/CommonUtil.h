#pragma once
// Small animation helpers shared by popups and fades.
#include <string>

#include "engine/anim/animator.h"
#include "engine/async/routine.h"
#include "engine/async/task.h"
#include "engine/core/handle.h"
#include "foundation/common/AsyncUtil.h"

namespace Game::Common {

class CommonUtil {
 public:
  CommonUtil() = delete;

  // Plays the animator's state `animName`, waits for the end of the frame and then for the
  // length of the state that is current on layer 0 (scaled game time), then calls `endAction`.
  // A missing or disabled animator calls `endAction` in the first step, without waiting; one
  // that goes away during the wait ends the wait early. `endAction` runs on every path unless
  // the host stops the routine first. The caller runs the routine on a host of its own.
  static engine::Routine PlayAnim(engine::Ref<engine::Animator> animator, std::string animName, Action endAction = {});

  // The same on the waiter's own host; the task completes after `endAction` has run.
  static engine::Task<void> PlayAnimAsync(engine::Ref<engine::Animator> animator, std::string animName,
                                          Action endAction = {});
};

}  // namespace Game::Common
