#pragma once
#include <string>
#include <string_view>

#include "engine/core/handle.h"
#include "engine/core/object.h"

// Re-binds the shaders of loaded bars. One per process: a later copy removes itself.
class AssetBundlesManager : public engine::Component {
 public:
  static engine::Ref<AssetBundlesManager> Instance;
  std::string assetBundlePath;  // not read

  void awake() override;
  void on_destroy() override;

  // For every mesh renderer of the scene, gives its materials the shader of their shader's name.
  static void FixMaterials();
  static void LoadSoap(std::string_view name);
  static void UnloadSoap(std::string_view name);
};
