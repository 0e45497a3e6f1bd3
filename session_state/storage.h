#pragma once
// The bottom of the data layer: payload to stored form and back, and the slot files of the
// backup ring.
#include "session_state/DataConverter.h"
#include "session_state/DataPersistence.h"
#include "session_state/storage_utils.h"
