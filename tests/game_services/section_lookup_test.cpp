#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/native/native_bridge.h"
#include "engine/support/log.h"
#include "game_services/core/ServiceConfiguration.h"
#include "publisher_bridge/QVPCore.h"
#include "stand_ins/native/native_service_layer.h"

using Quillfen::GameServices::Core::Support::ServiceConfiguration;
using engine::OrderedJson;

namespace {

// A record that needs its two fields.
struct PoolConfiguration : Quillfen::GameServices::Core::Support::IServiceConfiguration {
  std::string cognitoClientId;
  std::string cognitoUserPoolId;
  // Returns a record even when fields are absent: a missing key becomes an empty string, and
  // rejecting the record is left to IsValid.
  static std::optional<PoolConfiguration> FromJson(const engine::Json& j) {
    PoolConfiguration c;
    c.cognitoClientId = j.value("cognitoClientId", "");
    c.cognitoUserPoolId = j.value("cognitoUserPoolId", "");
    return c;
  }
  // Both fields are needed, so {"cognitoClientId": "a"} alone is not valid.
  bool IsValid() const override { return !cognitoClientId.empty() && !cognitoUserPoolId.empty(); }
};

class SectionLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::log::set_stderr_enabled(false);
    // Drops any service layer kept from an earlier test, so that the next use picks up the layer
    // this test installs.
    Wexmoor::QVPlugins::reset_service_layer();
    engine_ = std::make_unique<engine::Engine>();
  }
  void TearDown() override {
    // The engine goes first, while the bridge and the layer it may still use are in place.
    engine_.reset();
    engine::native::NativeBridge::install(nullptr);
    Wexmoor::QVPlugins::reset_service_layer();
    engine::log::set_stderr_enabled(true);
  }
  // Must run before the first use of QVPCore or ServiceConfiguration in a test, since both reach
  // the sections through the installed bridge.
  void sections(OrderedJson configurations) {
    stand_ins::NativeSettings settings;
    settings.configurations = std::move(configurations);
    layer_ = stand_ins::NativeServiceLayer::create(settings);
    engine::native::NativeBridge::install(layer_);
  }
  std::unique_ptr<engine::Engine> engine_;
  std::shared_ptr<stand_ins::NativeServiceLayer> layer_;
};

TEST_F(SectionLookupTest, TheFirstValidSectionWinsAfterAWarningForEachOneBefore) {
  sections(OrderedJson::parse(R"({"global": {"cognitoClientId": "a"},
                                  "gameServices": {"cognitoClientId": "b", "cognitoUserPoolId": "p"}})"));
  // Creates the core before the capture starts, so its own messages stay out of the exact list
  // compared below.
  Wexmoor::QVPlugins::QVPCore::Impl();
  engine::LogCapture log;
  auto found = ServiceConfiguration::GetConfiguration<PoolConfiguration>();
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->cognitoClientId, "b");
  // The capture is compared whole and in order: one warning for the skipped section, then the line
  // that names the one used.
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"ServiceConfig: configuration from 'global' is missing required fields",
                                                   "ServiceConfig: using configuration from 'gameServices'"}));
}

TEST_F(SectionLookupTest, NoValidSectionGivesThreeWarningsAndTheError) {
  // gameServices is left out here, yet it must give the same warning as the empty global section.
  sections(OrderedJson::parse(R"({"global": {}, "additionalConfig": {"cognitoClientId": "c"}})"));
  engine::LogCapture log;
  EXPECT_FALSE(ServiceConfiguration::GetConfiguration<PoolConfiguration>().has_value());
  EXPECT_EQ(log.texts(engine::LogLevel::Warning),
            (std::vector<std::string>{"ServiceConfig: configuration from 'global' is missing required fields",
                                      "ServiceConfig: configuration from 'gameServices' is missing required fields",
                                      "ServiceConfig: configuration from 'additionalConfig' is missing required fields"}));
  EXPECT_EQ(log.texts(engine::LogLevel::Error), std::vector<std::string>{"ServiceConfig: no valid configuration found"});
}

}  // namespace
