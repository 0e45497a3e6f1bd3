/*
 * Turns the engine's per-component focus and pause callbacks into static events, so a listener can
 * subscribe without holding the component; each change is logged before its handlers run.
 */
#include "publisher_bridge/QVPGameObject.h"

#include "engine/support/format.h"
#include "engine/support/log.h"

namespace Wexmoor::QVPlugins {

void QVPGameObject::on_application_focus(bool focus) {
  engine::log::info(std::string("QVPCore::QVPGameObject:OnApplicationFocus:focus=") + engine::format_bool(focus));
  OnApplicationFocusEvent.raise(focus);
}

void QVPGameObject::on_application_pause(bool pause) {
  engine::log::info(std::string("QVPCore::QVPGameObject:OnApplicationPause:pause=") + engine::format_bool(pause));
  OnApplicationPauseEvent.raise(pause);
}

}  // namespace Wexmoor::QVPlugins
