/*
 * Replaces the bar on the table whenever a shape is chosen and gives the new bar fresh materials.
 * StartStage connects the options to OnOptionSelected, which records the bar in newSoap;
 * StageCompleted then puts the shared materials on its layers. Since the layers share those
 * materials, later stages recolour the bar by editing them.
 */
#include "game_features/stageeditor/ShapesStage.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/SingletonClass.h"
#include "game/knife/TouchHandler.h"
#include "game/soap/HandleCuttedSoap.h"
#include "game_features/stageeditor/OptionsController.h"

void ShapesStage::StartStage() {
  engine::Ref<ShapesStage> self(this);
  if (OptionsController* c = optionsController.get(); c && data)
    c->SetOptions(*data, [self](std::shared_ptr<Option> o) {
      if (ShapesStage* s = self.get()) s->OnOptionSelected(std::move(o));
    });
  SingletonClass* s = SingletonClass::instance.get();
  // When the stored flag is 1 and this bar's number equals NEXT_KEY_NUMBER, the key already
  // spawned by the knife's handler is removed, and the reference is cleared with it.
  if (s && Game::StoragePrefs::GetInt("is_key_present", 0) == 1 && s->NEXT_KEY_NUMBER == SingletonClass::soap_number())
    if (auto* handler = knife ? knife->get_component<TouchHandler>() : nullptr; handler && handler->spawned_key) {
      engine::destroy(handler->spawned_key.get());
      handler->spawned_key.reset();
    }
}

void ShapesStage::OnOptionSelected(std::shared_ptr<Option> option) {
  auto* shape = dynamic_cast<ShapeOption*>(option.get());
  if (!shape) return;
  engine::Object* bar = shape->GetShape().instantiate(glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
  if (!bar) return;
  if (SingletonClass* s = SingletonClass::instance.get()) {
    // The former bar is destroyed before the new one takes its place in currentSoap; the
    // comparison protects the new bar if it is already registered there.
    if (engine::Object* old = s->currentSoap.get(); old && old != bar) engine::destroy(old);
    s->currentSoap = bar;
  }
  newSoap = bar;
  // Made anew for each shape, so changes written to the previous materials do not carry over.
  MakeMaterials();
}

void ShapesStage::StageCompleted() {
  // These are raw pointers, so the list is emptied first and rebuilt from the current bar.
  m_Renderer.clear();
  auto* soap = newSoap ? newSoap->get_component<HandleCuttedSoap>() : nullptr;
  if (!soap) return;
  for (const auto& layer : {soap->obj_layer1, soap->obj_layer2, soap->obj_layer3, soap->obj_layer4, soap->obj_layer5,
                            soap->obj_layer6})
    if (engine::Object* l = layer.get())
      for (auto* r : l->get_components_in_children<engine::Renderer>(true)) m_Renderer.push_back(r);
  // Order matters: slot 0 is the back material and slot 1 the front.
  for (engine::Renderer* r : m_Renderer) r->set_shared_materials({material_newBack, material_newFront});
}
