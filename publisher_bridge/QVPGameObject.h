#pragma once
// The small component on the receiver object: logs focus and pause changes and raises them.
#include "engine/core/object.h"
#include "publisher_bridge/QVPEvents.h"

namespace Wexmoor::QVPlugins {

class QVPGameObject : public engine::Component, public QVPGameObjectEvents {
 public:
  void on_application_focus(bool focus) override;
  void on_application_pause(bool pause) override;
};

}  // namespace Wexmoor::QVPlugins
