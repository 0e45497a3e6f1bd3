/*
 * Declares the static interface to the promotion stand, with a nested receiver that turns native
 * messages into the ready event and the stored continuation.
 */
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/native/native_bridge.h"
#include "publisher_bridge/QVPEvents.h"
#include "publisher_bridge/QVPReceiver.h"

namespace Wexmoor::QVPlugins {

class QVPPromotion : public QVPPromotionEvents {
 public:

  static bool ShowStand(std::string_view location, std::function<void()> onContinueAction);
  static bool IsReady();
  static void Reset();

  class PromotionDelegate : public QVPReceiver {
   public:
    PromotionDelegate();
    void OnPromotionLoaded(const std::optional<std::string>& message);
    void OnPromotionClosed(const std::optional<std::string>& message);
  };

 private:
  static bool HasImpl();
  static engine::native::NativeObjectRef Service();
  // One slot for the whole class: a second ShowStand replaces the action of a stand that is still
  // open.
  static std::function<void()> _onContinueAction;
  static bool _implMade;
  static bool _hasImpl;
  static engine::native::NativeObjectRef _impl;
};

}  // namespace Wexmoor::QVPlugins
