// A native message as the bridge's receivers read it: the record parse and its field reads.
#include "publisher_bridge/QVPSupport.h"
#include "tests/fuzz/fuzz_support.h"

using Wexmoor::QVPlugins::JsonUtilityWrapper;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::QuietLog();
  const auto record = JsonUtilityWrapper::FromJson(fuzz_support::AsText(data, size));
  JsonUtilityWrapper::Bool(record, "isReady");
  JsonUtilityWrapper::Int(record, "status");
  JsonUtilityWrapper::Double(record, "revenue");
  JsonUtilityWrapper::Text(record, "location");
  return 0;
}
