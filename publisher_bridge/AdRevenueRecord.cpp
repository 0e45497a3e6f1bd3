/*
 * Copies the revenue fields of a native ad message into a plain struct. A missing record, a
 * missing field or one of the wrong type gives the reader's fallback, so callers can pass an
 * unread record on.
 */
#include "publisher_bridge/AdRevenueRecord.h"

#include "publisher_bridge/QVPSupport.h"

namespace Wexmoor::QVPlugins {

AdRevenueRecord AdRevenueRecord::From(const std::optional<engine::Json>& record) {
  AdRevenueRecord r;
  r.revenue = JsonUtilityWrapper::Double(record, "revenue");
  r.currency = JsonUtilityWrapper::Text(record, "currency");
  r.precision = JsonUtilityWrapper::Text(record, "precision");
  r.responseId = JsonUtilityWrapper::Text(record, "responseId");
  r.network = JsonUtilityWrapper::Text(record, "network");
  r.adUnitID = JsonUtilityWrapper::Text(record, "adUnitID");
  return r;
}

}  // namespace Wexmoor::QVPlugins
