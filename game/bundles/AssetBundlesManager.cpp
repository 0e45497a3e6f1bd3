/*
 * Keeps one component alive across scene loads and offers a static pass over materials that works
 * without it.
 */
#include "game/bundles/AssetBundlesManager.h"

#include "engine/core/engine.h"
#include "engine/render/renderer.h"

engine::Ref<AssetBundlesManager> AssetBundlesManager::Instance;

void AssetBundlesManager::awake() {
  if (Instance && Instance.get() != this) {
    engine::destroy(this);
    return;
  }
  Instance = this;
  engine::Engine::get().keep_across_loads(&object());
}

void AssetBundlesManager::on_destroy() {
  // A duplicate is destroyed too; the check stops it from clearing the handle to the first copy.
  if (Instance.get() == this) Instance.reset();
}

void AssetBundlesManager::FixMaterials() {
  // Shaders are known by name: a loaded material keeps its shader when the name is known.
  engine::Engine::get().for_each_object([](engine::Object& o) {
    // A material shared by several renderers is simply set again with the same name.
    for (auto* renderer : o.get_components<engine::MeshRenderer>())
      for (const auto& material : renderer->shared_materials())
        if (material && !material->shader_name().empty()) material->set_shader_name(material->shader_name());
  });
}

void AssetBundlesManager::LoadSoap(std::string_view) {}
void AssetBundlesManager::UnloadSoap(std::string_view) {}
