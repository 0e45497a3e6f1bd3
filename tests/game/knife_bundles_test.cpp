// The bar loader over the generated bundle files: one bar bundle at a time, the common bundle
// once, missing and refused names.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/storage/paths.h"
#include "engine/support/log.h"
#include "game/bundles/AssetBundleManager.h"
#include "game/knife/TouchHandler.h"
#include "game/soap/SoapContent.h"

namespace {

// Drives the static bar loader against the bundle files under content/assets and checks which
// bundle is left loaded after each request. The loader's state outlives a test, so the fixture
// resets it before and after each one, and the asset path is set before a test body starts. The
// engine member gives loaded templates somewhere to build objects, and the log capture shows the
// error that a refused name leaves.
class BarLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::log::set_stderr_enabled(false);
    engine::Paths::set_streaming_assets_path(std::filesystem::path(FROTHWICK_SOURCE_DIR) / "content" / "assets");
    AssetBundleManager::Reset();
    register_soap_content();
  }
  void TearDown() override {
    AssetBundleManager::Reset();
    engine::Paths::set_streaming_assets_path({});
    engine::log::set_stderr_enabled(true);
  }
  engine::Engine engine_;
  engine::LogCapture log_;
};

}  // namespace

TEST_F(BarLoaderTest, EachLoadUnloadsThePreviousBarWithItsObjects) {
  auto first = AssetBundleManager::LoadAsset("Soap12");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->asset, "Soap12.prefab");
  EXPECT_TRUE(AssetBundleManager::mIsCommonLoaded);
  engine::Ref<engine::Object> bar = first->instantiate(glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
  ASSERT_TRUE(bar.alive());
  EXPECT_EQ(bar->name(), "Soap12");

  auto second = AssetBundleManager::LoadAsset("Soap_bonus2");
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(first->bundle->is_unloaded());
  EXPECT_EQ(first->instantiate(glm::vec3(0.0f), glm::quat(1, 0, 0, 0)), nullptr) << "an unloaded template builds nothing";
  // The bar built from the first bundle is expected to be gone only after a frame has run, so the
  // step has to come before the check.
  engine_.step();
  EXPECT_FALSE(bar.alive()) << "the previous bar's objects go with its bundle";
  EXPECT_EQ(AssetBundleManager::mLastBundleLoaded, second->bundle);
}

TEST_F(BarLoaderTest, NamesIgnoreCaseAndMissingOrForeignNamesGiveNothing) {
  auto lower = AssetBundleManager::LoadAsset("soap3");
  ASSERT_TRUE(lower.has_value()) << "the bar asked for in lower case";
  EXPECT_EQ(lower->asset, "Soap3.prefab");
  // A well-formed name with no bundle still costs the previous bar: the caller is left with none
  // loaded, not with the old one.
  EXPECT_FALSE(AssetBundleManager::LoadAsset("Soap500").has_value());
  EXPECT_TRUE(lower->bundle->is_unloaded()) << "the previous bundle is unloaded even when the next is missing";
  EXPECT_EQ(AssetBundleManager::mLastBundleLoaded, nullptr);
  for (const char* bad : {"../common", "sub/soap1", "", "..\\soap1"}) {
    // Cleared for each name, so that an error logged for an earlier one cannot satisfy the check.
    log_.clear();
    EXPECT_FALSE(AssetBundleManager::LoadAsset(bad).has_value()) << bad;
    EXPECT_FALSE(log_.texts(engine::LogLevel::Error).empty()) << bad;
  }
}

TEST_F(BarLoaderTest, TheCommonBundleIsLoadedOnceAndRetriedAfterAFailure) {
  engine::Paths::set_streaming_assets_path(std::filesystem::path(FROTHWICK_BINARY_DIR) / "no-such-assets");
  EXPECT_FALSE(AssetBundleManager::LoadCommon());
  EXPECT_FALSE(AssetBundleManager::LoadAsset("Soap1").has_value());
  // Pointing the path back is enough, with no Reset between: the next LoadAsset loads the common
  // bundle as well as the bar.
  engine::Paths::set_streaming_assets_path(std::filesystem::path(FROTHWICK_SOURCE_DIR) / "content" / "assets");
  EXPECT_TRUE(AssetBundleManager::LoadAsset("Soap1").has_value());
  EXPECT_TRUE(AssetBundleManager::mIsCommonLoaded) << "tried again at the next load";
  auto common = AssetBundleManager::mCommonBundle;
  AssetBundleManager::LoadAsset("Soap2");
  EXPECT_EQ(AssetBundleManager::mCommonBundle, common) << "once per process";
}
