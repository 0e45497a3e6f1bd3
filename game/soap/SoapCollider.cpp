/*
 * Keeps one flag, shared by every instance, that follows objects tagged "knife" entering and
 * leaving a trigger.
 */
#include "game/soap/SoapCollider.h"

#include "game/knife/TouchHandler.h"

bool SoapCollider::isColliding = false;

void SoapCollider::on_trigger_enter(engine::Collider& other) {
  if (other.object().tag() == "knife") isColliding = true;
}

void SoapCollider::on_trigger_exit(engine::Collider& other) {
  if (other.object().tag() == "knife") isColliding = false;
}
