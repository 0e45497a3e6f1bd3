/*
 * Scaling by the frame time keeps the turn about y independent of the frame rate.
 */
#include "publisher_bridge/RemoteConfigHelper.h"

#include "engine/core/engine.h"

void NativeCampaignDemoSceneCubeRotator::update() {
  glm::vec3 euler = transform().local_euler_angles();
  euler.y += speed * engine::Time::delta_time();
  transform().set_local_euler_angles(euler);
}
