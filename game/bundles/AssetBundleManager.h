#pragma once
// The static loader of the bar bundles under the streaming assets ("AssetBundles/<name in lower
// case>") and the template it answers.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/bundle.h"
#include "engine/core/object.h"

// A template found in a loaded bundle.
struct BundleTemplate {
  std::shared_ptr<engine::AssetBundle> bundle;
  std::string asset;  // its name in the bundle, "<name>.prefab"
  // Builds it; null when the bundle has been unloaded since.
  engine::Object* instantiate(glm::vec3 position, glm::quat rotation, engine::Object* parent = nullptr) const;
};

// Loads bar templates from the bundle files; one bar bundle is loaded at a time.
class AssetBundleManager {
 public:
  static bool mIsCommonLoaded;
  static std::shared_ptr<engine::AssetBundle> mLastBundleLoaded;
  static std::shared_ptr<engine::AssetBundle> mCommonBundle;

  // Loads "AssetBundles/common" under the streaming assets once per process; a failed load is
  // tried again at the next call. Answers whether it is loaded.
  static bool LoadCommon();
  // Unloads the previous bar bundle with every object made from it, then loads the bundle of
  // `assetBundleName` (in lower case) and answers its template "<assetBundleName>.prefab".
  // None when the file is missing or holds no such template (with an error line).
  static std::optional<BundleTemplate> LoadAsset(std::string_view assetBundleName);
  // Forgets every bundle (unloading them); for tests and for the end of the program.
  static void Reset();
};
