/*
 * Numbered consent types and consent form types, with a name lookup for the former.
 */
#pragma once

namespace Wexmoor::QVPlugins {

enum class ConsentType { UA = 0, NPA = 1, PA = 2, NE = 3, UNKNOWN = 4 };
enum class ConsentFormType { NONE = 0, ANY = 1, NO_PURCHASE = 2 };
const char* ConsentTypeName(ConsentType type);

}  // namespace Wexmoor::QVPlugins
