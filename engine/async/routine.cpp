/*
 * Defines two minimal coroutines, one ending at once, one waiting once.
 */
#include "engine/async/routine.h"

namespace engine {

Routine empty_routine() { co_return; }

Routine single_wait(WaitInstruction instruction) { co_yield std::move(instruction); }

}  // namespace engine
