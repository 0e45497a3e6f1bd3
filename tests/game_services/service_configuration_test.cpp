// The service-configuration lookup: the first valid record among the three sections.
#include "game_services/core/ServiceConfiguration.h"

#include "tests/game_services/game_services_fixture.h"

namespace game_services_test {
namespace {

using namespace Quillfen::GameServices::Core::Support;

// Has a single required field, which keeps the JSON in the tests short.
struct SampleConfiguration : IServiceConfiguration {
  std::string serviceUrl;
  bool IsValid() const override { return !serviceUrl.empty(); }
  static std::optional<SampleConfiguration> FromJson(const engine::Json& j) {
    SampleConfiguration c;
    // A value of another type is ignored instead of converted: {"serviceUrl": 5} leaves the field
    // empty, and IsValid then rejects the record.
    if (auto it = j.find("serviceUrl"); it != j.end() && it->is_string()) c.serviceUrl = it->get<std::string>();
    return c;
  }
};

class ServiceConfigurationTest : public GameServicesScene {
 protected:
  // The order matters: the phone must carry the sections before Setup, and the log is cleared
  // after Setup so that the tests count only the messages of the lookup.
  std::optional<SampleConfiguration> lookup(const char* sections) {
    stand_ins::NativeSettings settings;
    settings.configurations = engine::OrderedJson::parse(sections);
    phone(settings);
    Wexmoor::QVPlugins::QVPCore::Setup();
    log_->clear();
    return ServiceConfiguration::GetConfiguration<SampleConfiguration>();
  }
};

TEST_F(ServiceConfigurationTest, TheFirstSectionWithEveryRequiredFieldIsUsed) {
  // The last two sections are both valid and differ in their port, so ":1" proves that the earlier
  // one wins. The global section has content, but not the required field.
  auto found = lookup(R"({"global": {"other": 1}, "gameServices": {"serviceUrl": "http://127.0.0.1:1/"},
                          "additionalConfig": {"serviceUrl": "http://127.0.0.1:2/"}})");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->serviceUrl, "http://127.0.0.1:1/");
  // No warning may appear for additionalConfig, because the search stops at the first valid
  // section.
  EXPECT_EQ(log_->texts(engine::LogLevel::Warning),
            std::vector<std::string>{"ServiceConfig: configuration from 'global' is missing required fields"});
  EXPECT_EQ(count("ServiceConfig: using configuration from 'gameServices'"), 1);
}

TEST_F(ServiceConfigurationTest, NoValidSectionGivesNone) {
  // A field that is present but empty counts as missing, just like an absent one.
  EXPECT_FALSE(lookup(R"({"global": {}, "gameServices": {"serviceUrl": ""}, "additionalConfig": {}})"));
  EXPECT_EQ(log_->texts(engine::LogLevel::Warning),
            (std::vector<std::string>{"ServiceConfig: configuration from 'global' is missing required fields",
                                      "ServiceConfig: configuration from 'gameServices' is missing required fields",
                                      "ServiceConfig: configuration from 'additionalConfig' is missing required fields"}));
  // The error comes once, after the three warnings, and not once per section.
  EXPECT_EQ(log_->texts(engine::LogLevel::Error), std::vector<std::string>{"ServiceConfig: no valid configuration found"});
}

}  // namespace
}  // namespace game_services_test
