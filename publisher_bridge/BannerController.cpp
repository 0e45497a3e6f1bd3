/*
 * Asks the manager for a banner one second after start; the manager is looked up after the wait.
 */
#include "publisher_bridge/RemoteConfigHelper.h"

#include "publisher_bridge/QVPManager.h"

void BannerController::start() { start_routine(ShowBannerAfterDelay()); }

engine::Routine BannerController::ShowBannerAfterDelay() {
  co_yield engine::WaitSeconds{1.0f};
  if (QVPManager* manager = QVPManager::Instance.get()) manager->ShowBanner();
}
