#pragma once
// An empty marker component of the developer interface.
#include "engine/core/object.h"

class Ui : public engine::Component {};
