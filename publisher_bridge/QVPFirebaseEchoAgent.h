/*
 * Declares a receiver for two native messages that inherits FirebaseLogEvent as a static event, so
 * listeners need no instance of it.
 */
#pragma once
#include <optional>
#include <string>

#include "publisher_bridge/QVPEvents.h"
#include "publisher_bridge/QVPReceiver.h"

namespace Wexmoor::QVPlugins {

class QVPFirebaseEchoAgent : public QVPReceiver, public QVPFirebaseEchoAgentEvents {
 public:
  QVPFirebaseEchoAgent();
  void CallFirebaseLogEvent(const std::optional<std::string>& message);
  void SetInstanceIdFirebase(const std::optional<std::string>& message);
};

}  // namespace Wexmoor::QVPlugins
