/*
 * Gives the name of a consent type as constant text.
 */
#include "publisher_bridge/ConsentType.h"

namespace Wexmoor::QVPlugins {

const char* ConsentTypeName(ConsentType type) {
  switch (type) {
    case ConsentType::UA: return "UA";
    case ConsentType::NPA: return "NPA";
    case ConsentType::PA: return "PA";
    case ConsentType::NE: return "NE";
    case ConsentType::UNKNOWN: return "UNKNOWN";
  }
  // Reached only by a value outside 0 to 4, such as one cast from a number.
  return "UNKNOWN";
}

}  // namespace Wexmoor::QVPlugins
