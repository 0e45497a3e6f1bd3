/*
 * Turns a bar name into a template that can be spawned, with at most one bar bundle held beside
 * the common one. LoadAsset tries the common bundle, drops the previous bar, opens the new file
 * and then settles the template's exact name. The template shares ownership of its bundle with the
 * static slot, so it can outlast that slot and has to check for an unload before it builds.
 */
#include "game/bundles/AssetBundleManager.h"

#include <cctype>

#include "engine/storage/paths.h"
#include "engine/support/log.h"

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool AssetBundleManager::mIsCommonLoaded = false;
std::shared_ptr<engine::AssetBundle> AssetBundleManager::mLastBundleLoaded;
std::shared_ptr<engine::AssetBundle> AssetBundleManager::mCommonBundle;

engine::Object* BundleTemplate::instantiate(glm::vec3 position, glm::quat rotation, engine::Object* parent) const {
  if (!bundle || bundle->is_unloaded()) return nullptr;
  return bundle->instantiate(asset, position, rotation, parent);
}

bool AssetBundleManager::LoadCommon() {
  if (mIsCommonLoaded) return true;
  mCommonBundle = engine::AssetBundle::load(engine::Paths::streaming_assets_path() / "AssetBundles" / "common");
  mIsCommonLoaded = mCommonBundle != nullptr;
  return mIsCommonLoaded;
}

std::optional<BundleTemplate> AssetBundleManager::LoadAsset(std::string_view assetBundleName) {
  LoadCommon();
  if (mLastBundleLoaded) {
    // This runs before the name is checked, so a refused or missing name also leaves no bar
    // loaded.
    mLastBundleLoaded->unload(true);
    mLastBundleLoaded.reset();
  }
  // Bar names are made from numbers; anything that could leave the bundle folder is refused.
  if (assetBundleName.empty() || assetBundleName.find_first_of("/\\") != std::string_view::npos ||
      assetBundleName.find("..") != std::string_view::npos) {
    engine::log::error("AssetBundleManager: refused the bundle name \"" + std::string(assetBundleName) + "\"");
    return std::nullopt;
  }
  // Only the file name is lowered: "Bar12" opens the file "bar12", but the template is first
  // looked up as "Bar12.prefab".
  mLastBundleLoaded = engine::AssetBundle::load(engine::Paths::streaming_assets_path() / "AssetBundles" / lower(assetBundleName));
  if (!mLastBundleLoaded) return std::nullopt;
  std::string asset = std::string(assetBundleName) + ".prefab";
  if (!mLastBundleLoaded->has(asset)) {
    // Bundle lookups ignore case, as the bundle file names do.
    const std::string wanted = lower(asset);
    std::string found;
    for (const std::string& name : mLastBundleLoaded->asset_names())
      if (lower(name) == wanted) found = name;
    // On this failure the bundle stays in mLastBundleLoaded; the next LoadAsset or Reset unloads
    // it.
    if (found.empty()) {
      engine::log::error("AssetBundleManager: the bundle \"" + lower(assetBundleName) + "\" has no \"" + asset + "\"");
      return std::nullopt;
    }
    asset = found;
  }
  return BundleTemplate{mLastBundleLoaded, asset};
}

void AssetBundleManager::Reset() {
  if (mLastBundleLoaded) mLastBundleLoaded->unload(false);
  if (mCommonBundle) mCommonBundle->unload(false);
  mLastBundleLoaded.reset();
  mCommonBundle.reset();
  // Without this, LoadCommon would keep answering true with no common bundle behind it.
  mIsCommonLoaded = false;
}
