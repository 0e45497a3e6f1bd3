/*
 * Discards its message and parameters, so a Log call records nothing.
 */
#include "publisher_bridge/QVPSupport.h"

namespace Wexmoor::QVPlugins {

void QVPLogger::Log(std::string_view, const engine::BoxedMap*) {}

}  // namespace Wexmoor::QVPlugins
