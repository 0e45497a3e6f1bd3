#pragma once
// Resource paths and popup helpers of the connectivity monitor.
#include "engine/async/task.h"
#include "engine/core/handle.h"
#include "foundation/common/CommonPopup.h"

namespace Game::Connectivity {

class ConnectivityUtil {
 public:
  ConnectivityUtil() = delete;

  static constexpr const char* RES_ROOT_PATH = "connectivity";
  static constexpr const char* RES_PATH_NO_CONNECTION_POPUP = "connectivity/NoConnectionPopup";

  static engine::Task<engine::Ref<Game::Common::CommonPopup>> ShowNoConnectionPopupAsync();
  // Closes the popup while it still exists; otherwise an already completed task.
  static engine::Task<void> ClosePopupAsync(engine::Ref<Game::Common::CommonPopup> popup);
};

// Registers the connectivity resources: the no-connection popup template at
// RES_PATH_NO_CONNECTION_POPUP (a CommonPopup with an animator holding "open" and "close", a
// message and a close control bound to OnCloseClicked).
void register_connectivity_content();

}  // namespace Game::Connectivity
