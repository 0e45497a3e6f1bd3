/*
 * Turns a message argument into optional text by way of the shared support helper.
 */
#include "publisher_bridge/QVPReceiver.h"

#include "publisher_bridge/QVPSupport.h"

namespace Wexmoor::QVPlugins {

std::optional<std::string> QVPReceiver::native_message(const engine::MethodArg& arg) { return native_message_text(arg); }

}  // namespace Wexmoor::QVPlugins
