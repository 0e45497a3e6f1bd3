#pragma once
// Base of the message receivers on "QVPluginsGameObject": each message names a method that
// takes the native side's text (or none).
#include <optional>
#include <string>
#include <utility>

#include "engine/core/object.h"

namespace Wexmoor::QVPlugins {

class QVPReceiver : public engine::Component {
 protected:
  template <class C>
  void Receive(std::string name, void (C::*fn)(const std::optional<std::string>&)) {
    C* self = static_cast<C*>(this);
    register_method(std::move(name), [self, fn](const engine::MethodArg& arg) { (self->*fn)(native_message(arg)); });
  }
  static std::optional<std::string> native_message(const engine::MethodArg& arg);
};

}  // namespace Wexmoor::QVPlugins
