/*
 * Interface of the publisher core as the game sees it: set-up, the back button, connection and
 * configuration checks, the session number and event-log access.
 */
#pragma once
#include <string>
#include <string_view>

namespace Wexmoor::QVPlugins {

class IQVPCore {
 public:
  virtual ~IQVPCore() = default;
  virtual void Setup() = 0;
  virtual bool OnBackPressed() = 0;
  virtual bool IsConnectedToTheInternet() = 0;
  virtual bool IsRemoteConfigExistAndEnabled() = 0;
  virtual int GetSessionNumber() = 0;
  // The two event-log calls have do-nothing defaults, so an implementation may leave them out.
  virtual std::string GetEventFromLog(std::string_view /*eventName*/) { return {}; }
  virtual void WriteEventToEventsFileHandler(std::string_view /*eventName*/) {}
};

}  // namespace Wexmoor::QVPlugins
