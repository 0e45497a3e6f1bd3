#pragma once
// Revenue of one shown ad (fields of the native closed and revenue messages).
#include <optional>
#include <string>

#include "engine/support/json.h"

namespace Wexmoor::QVPlugins {

struct AdRevenueRecord {
  double revenue = 0;
  std::string currency;
  std::string precision;
  std::string responseId;
  std::string network;
  std::string adUnitID;

  static AdRevenueRecord From(const std::optional<engine::Json>& record);
};

}  // namespace Wexmoor::QVPlugins
