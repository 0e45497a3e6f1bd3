/*
 * Cuts the bar with the blade. update() compares the blade's position with that of the frame
 * before and sets is_slicing, the model's pose and the active sweeper; on_trigger_enter() reads
 * that flag to decide whether a touched piece is cut. Counts, layer state and settings live in the
 * SingletonClass instance shared with TouchHandler: a finished layer sets layerDone and
 * TouchHandler takes the step when the finger lifts, while the last layer runs its steps by
 * delayed calls. Pickups go through Key, whose icon PrizeCollection flies to its place.
 */
#include "game/knife/Slicing.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/render/particle_system.h"
#include "engine/support/log.h"
#include "engine/support/random.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/SingletonClass.h"
#include "game/knife/Key.h"
#include "game/knife/PrizeCollection.h"
#include "game/knife/TouchHandler.h"
#include "game/settings/HapticFeedbackController.h"
#include "game/settings/LocalizationManager.h"
#include "game/soap/LayerSwapper.h"

namespace {

// The product applies the z turn first, then x, then y, so the factors can't be swapped.
// kRestEuler (0, 90, -17) tilts by -17 degrees about z and then turns 90 degrees about y.
glm::quat euler_quat(glm::vec3 degrees) {
  glm::vec3 r = glm::radians(degrees);
  return glm::normalize(glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
                        glm::angleAxis(r.z, glm::vec3(0, 0, 1)));
}

void set_active(const engine::Ref<engine::Object>& o, bool active) {
  if (o) o->set_active(active);
}

// The physics layers the blade tests, by the names of the layer table.
struct BladeLayers {
  std::array<int, 6> pieces{-1, -1, -1, -1, -1, -1};
  int sliced = -1;

  static const BladeLayers& get() {
    static BladeLayers layers;
    // Names may be set after the first use (the table is the program's): look again until
    // every name is known.
    if (layers.sliced < 0 || std::find(layers.pieces.begin(), layers.pieces.end(), -1) != layers.pieces.end()) {
      for (int i = 0; i < 6; ++i) layers.pieces[static_cast<std::size_t>(i)] = engine::Physics::name_to_layer("layer" + std::to_string(i + 1));
      layers.sliced = engine::Physics::name_to_layer("sliced_box");
    }
    return layers;
  }
  bool is_piece_layer(int layer) const {
    return layer >= 0 && std::find(pieces.begin(), pieces.end(), layer) != pieces.end();
  }
};

}  // namespace

const std::vector<std::string>& Slicing::praise_keys() {
  static const std::vector<std::string> keys = {"smooth", "relaxing", "amazing", "so_satisfying"};
  return keys;
}

// invoke, cancel_invoke and start_routine take these names as strings, here and in TouchHandler,
// so a renamed entry must change in those calls too.
Slicing::Slicing() {
  register_method("ActivateKey", &Slicing::ActivateKey);
  register_method("DeActivateKey", &Slicing::DeActivateKey);
  register_method("Remark", &Slicing::Remark);
  register_method("Audioplay", &Slicing::Audioplay);
  register_method("AudioPause", &Slicing::AudioPause);
  register_method("VibrateStart", &Slicing::VibrateStart);
  register_method("VibrateStop", &Slicing::VibrateStop);
  register_method("ResetResistance", &Slicing::ResetResistance);
  register_method("ChangeLevel", &Slicing::ChangeLevel);
  register_method("AutoCutKnifeResetPos", &Slicing::AutoCutKnifeResetPos);
  register_routine("Vibrate", &Slicing::Vibrate);
}

Slicing* find_blade() {
  engine::Engine* e = engine::Engine::instance();
  if (!e) return nullptr;
  engine::Object* knife = e->find("KNIFE2");
  if (!knife) return nullptr;
  for (int i = 0; i < knife->child_count(); ++i)
    if (auto* s = knife->child(i)->get_component<Slicing>()) return s;
  return nullptr;
}

TouchHandler* Slicing::touch_handler() const {
  if (parent) return parent->get_component<TouchHandler>();
  return object().get_component_in_parent<TouchHandler>();
}

void Slicing::start() {
  SingletonClass* s = SingletonClass::instance.get();
  const int keys = s ? std::clamp(s->KEYS_COLLECTED, 0, SingletonClass::MaxKeys) : 0;
  for (int i = 0; i < keys && i < static_cast<int>(img_key.size()); ++i) set_active(img_key[static_cast<std::size_t>(i)], true);
  // Both positions start equal, so the first update does not take the distance from the origin for
  // a stroke.
  _prevPos = _pos = transform().position();
  remark_string = praise_keys();
}

glm::vec3 Slicing::MoveDirection() const {
  glm::vec3 d = _pos - _prevPos;
  float length = glm::length(d);
  if (length <= 1e-5f) return glm::vec3(0.0f);
  return d / length;
}

// In smooth mode this stores just the target; update() turns the model toward it over the next
// frames.
void Slicing::set_model_rotation(glm::vec3 euler, bool smooth) {
  glm::quat q = euler_quat(euler);
  if (smooth) targetRot = q;
  else if (kinfe_model) kinfe_model->transform().set_local_rotation(q);
}

void Slicing::update() {
  SingletonClass* s = SingletonClass::instance.get();
  const bool smooth = s && s->SmoothKnife;
  if (smooth) {
    TouchHandler* th = touch_handler();
    // While the knife glides home the blade does not cut and shows neither sweeper. The positions
    // are not sampled either, so the first step after the glide is measured from the last position
    // before it.
    if (th && th->lerp) {
      is_slicing = false;
      set_active(sweeper_striker, false);
      set_active(sweeper_keeper, false);
      return;
    }
    if (kinfe_model) {
      float t = std::clamp(10.0f * engine::Time::delta_time(), 0.0f, 1.0f);
      engine::Transform& tr = kinfe_model->transform();
      tr.set_local_rotation(glm::slerp(tr.local_rotation(), targetRot, t));
    }
  }

  _prevPos = _pos;
  _pos = transform().position();
  const glm::vec3 d = MoveDirection();

  // Toward positive x is the return stroke: the blade stops cutting, and with knife resistance on,
  // the normal following speed comes back at once instead of after the delayed reset.
  if (d.x > 0) {
    if (s && s->knifeResistance)
      if (TouchHandler* th = touch_handler()) th->ResetPos();
    is_slicing = false;
    if (glitteringAudio && glitteringAudio->is_playing()) glitteringAudio->pause();
    set_model_rotation(kRestEuler, smooth);
    set_active(sweeper_striker, false);
    set_active(sweeper_keeper, true);
  } else if (d.x < 0) {
    is_slicing = true;
    set_model_rotation(kCuttingEuler, smooth);
    set_active(sweeper_striker, true);
    set_active(sweeper_keeper, false);
    return;
  }
  // Not reached while cutting. At d.x equal to 0 neither branch has run, so is_slicing keeps its
  // last value.
  if (isVibrating) {
    isVibrating = false;
    VibrateStop();
  }
}

void Slicing::add_progress(float amount) {
  for (auto* bar : {img_progressBar_old.get(), img_progressBar_new.get()})
    if (bar) bar->set_fill_amount(bar->fill_amount() + amount);
}

void Slicing::on_trigger_enter(engine::Collider& other) {
  SingletonClass* s = SingletonClass::instance.get();
  if (!s) return;
  engine::Object& hit = other.object();

  // A peel segment.
  if (hit.tag() == "Bone" && is_slicing) {
    if (s->particleCollider) s->particleCollider->transform().set_position(hit.transform().position());
    OnPeel.raise(&hit);
    if (!isVibrating && !s->IS_VIBRATION_OFF) {
      isVibrating = true;
      VibrateStart();
    }
  }

  if (s->peelingMode != 1) {
    const BladeLayers& layers = BladeLayers::get();
    if (layers.is_piece_layer(hit.layer())) {
      if (hit.tag() == "box" && is_slicing) cut_piece(hit);
      // The layer-done test runs for every contact with a piece of the layers, cut or not.
      if (s->layer_cut_count >= s->curr_childCount - 3 && !s->layerDone) {
        // layer_count starts at 0, so 5 is the sixth and last layer. With curr_childCount at 40
        // the block is entered from the 37th cut on, three short of that number.
        if (s->layer_count == 5) {
          invoke("ChangeLevel", kLastLayerDelay);
          invoke("AutoCutKnifeResetPos", kLastLayerDelay);
        } else {
          // Closes this block until TouchHandler::on_pointer_up finds the flag and calls
          // LayerDone.
          s->layerDone = true;
          if (glitteringAudio && glitteringAudio->is_playing()) glitteringAudio->pause();
        }
        Remark();
      }
    }
    // Unlike pieces, keys and coins are taken on both strokes; is_slicing is not asked.
    if (hit.tag() == "key") collect_key(hit);
    if (hit.tag() == "coin") collect_coin(hit);
  }

  if (s->peelingMode == 1 && s->SoapCompleted) {
    // Leaving mode 1 here means the next contact fails the test, so the layer step is scheduled
    // once.
    s->peelingMode = 0;
    invoke("ChangeLevel", kLastLayerDelay);
  }
}

void Slicing::cut_piece(engine::Object& piece) {
  SingletonClass& s = *SingletonClass::instance;
  if (s.particleCollider) s.particleCollider->transform().set_position(piece.transform().position());
  if (!s.isBonusLevel) OnCut.raise(&piece);

  auto* body = piece.get_component<engine::Rigidbody>();
  if (!body) body = piece.add_component<engine::Rigidbody>();
  body->set_constraints(engine::RigidbodyConstraints::None);
  // The sliced layer is not one of the six tested, so a second contact with this piece is not
  // counted.
  piece.set_layer(BladeLayers::get().sliced);
  if (!piece.get_component<LayerSwapper>()) piece.add_component<LayerSwapper>();

  s.layer_cut_count += 1;
  s.total_cut_count += 1;
  add_progress(s.addValue);

  yForce = 10.0f + s.bounceValue;
  force = glm::vec3(0.0f, yForce, 0.0f);
  body->set_is_kinematic(false);
  body->set_velocity(force);

  if (!s.IS_SOUND_OFF && !audioSource.empty()) {
    // Draws 0 to 4 whatever the list holds; with three sources, a draw of 3 or 4 plays nothing.
    const int r = engine::Random::range_int(0, 5);
    if (r < static_cast<int>(audioSource.size()))
      if (auto& a = audioSource[static_cast<std::size_t>(r)]) a->play();
  }
  if (!isVibrating && !s.IS_VIBRATION_OFF) {
    isVibrating = true;
    VibrateStart();
  }

  // The knife feel: it lags behind the finger for a second after a cut, until the layer is
  // almost done; then a short burst of speed.
  if (s.knifeResistance && s.layer_cut_count <= s.curr_childCount - 3) {
    // Cancelling first makes the one second run from the latest cut, so a quick run of cuts keeps
    // the lag on throughout.
    cancel_invoke("ResetResistance");
    s.knifeResistanceValue = 32;
    invoke("ResetResistance", 1.0f);
  } else {
    cancel_invoke("ResetResistance");
    // Also reached when knife resistance is off. The burst lasts 0.1 s, until ResetPos sets the
    // speed back to 18.
    s.tapToCutSpeed = s.idletapToCutSpeed + s.KnifeSpeed;
    invoke("ResetResistance", 0.1f);
  }
}

void Slicing::collect_key(engine::Object& pickup) {
  SingletonClass& s = *SingletonClass::instance;
  if (!s.IS_SOUND_OFF && key_collect) key_collect->play();
  if (!s.IS_VIBRATION_OFF) HapticFeedbackController::TriggerHaptics(HapticTypes::Medium, false);
  // Without the tag the pickup fails the test in on_trigger_enter, so a second contact does not
  // collect it again.
  pickup.set_tag("Untagged");
  // The count stops at 3: 2 becomes 3, and 3 stays. It is stored at once, with is_key_present at 0
  // so that TouchHandler::start does not place the taken key again.
  if (s.KEYS_COLLECTED <= 2) s.KEYS_COLLECTED += 1;
  Game::StoragePrefs::SetInt("keys_collected", s.KEYS_COLLECTED);
  Game::StoragePrefs::SetInt("is_key_present", 0);
  if (auto* animator = pickup.get_component_in_parent<engine::Animator>()) animator->set_bool("pick_key", true);
}

void Slicing::collect_coin(engine::Object& pickup) {
  SingletonClass& s = *SingletonClass::instance;
  if (!s.IS_SOUND_OFF && coin_collect) coin_collect->play();
  pickup.set_tag("Untagged");
  Key* key = pickup.get_component_in_parent<Key>();
  // With bubbles on a bonus level the coin goes out through OnCut and no icon flies; otherwise the
  // icon starts and the currency is updated at once, before the icon lands.
  if (s.isBonusLevel && SingletonClass::isBubblesFeatureActive) {
    OnCut.raise(&pickup);
    if (key) key->RemoveCoin();
  } else {
    if (key) key->InsKey();
    s.UpdateCurrencyText(1);
  }
}

void Slicing::ActivateKey(int index) {
  if (index < 0 || index >= static_cast<int>(img_key.size())) {
    engine::log::warning("Slicing: no key icon " + std::to_string(index));
    return;
  }
  set_active(img_key[static_cast<std::size_t>(index)], true);
}

void Slicing::DeActivateKey(int index) {
  if (index < 0 || index >= static_cast<int>(img_key.size())) {
    engine::log::warning("Slicing: no key icon " + std::to_string(index));
    return;
  }
  set_active(img_key[static_cast<std::size_t>(index)], false);
}

void Slicing::Remark() {
  if (remark_string.empty() || !remark_txt) return;
  const int i = engine::Random::range_int(0, static_cast<int>(remark_string.size()));
  remark_txt->set_text(LocalizationManager::localized(remark_string[static_cast<std::size_t>(i)]));
  remark_txt->object().set_active(true);
}

void Slicing::Audioplay() {
  SingletonClass* s = SingletonClass::instance.get();
  if (s && !s->IS_SOUND_OFF && glitteringAudio) glitteringAudio->play();
}

void Slicing::AudioPause() {
  SingletonClass* s = SingletonClass::instance.get();
  if (s && !s->IS_SOUND_OFF && glitteringAudio) glitteringAudio->pause();
}

// The caller must set isVibrating first, or the routine ends without a pulse. Stopping the old
// routine keeps two from running together.
void Slicing::VibrateStart() {
  stop_routine("Vibrate");
  start_routine("Vibrate");
}

void Slicing::VibrateStop() {
  isVibrating = false;
  stop_routine("Vibrate");
}

engine::Routine Slicing::Vibrate() {
  if (isVibrating) {
    HapticFeedbackController::TriggerHaptics(HapticTypes::Light, false);
    co_yield engine::WaitSeconds{kVibrationSeconds};
    // Lets the next contact start another pulse, at the earliest 0.075 s after this one began.
    isVibrating = false;
  }
}

void Slicing::ResetResistance() {
  if (TouchHandler* th = touch_handler()) th->ResetPos();
}

// Takes the same step as TouchHandler::LayerDone but leaves layerDone alone, which the last layer
// does not set.
void Slicing::ChangeLevel() {
  SingletonClass* s = SingletonClass::instance.get();
  if (!s) return;
  s->layer_cut_count = 0;
  s->layer_count += 1;
  if (s->currentSoap) s->currentSoap->send_message("ChangeLayer");
}

void Slicing::AutoCutKnifeResetPos() {
  OnLevelCompleted.raise();
  // From here on, a drag or a lifted finger makes TouchHandler send the knife home.
  if (SingletonClass* s = SingletonClass::instance.get()) s->isLevelDone = true;
}

// ---- Key --------------------------------------------------------------------------------

Key::Key() {
  register_method("InsKey", &Key::InsKey);
  register_method("RemoveCoin", &Key::RemoveCoin);
}

void Key::start() {
  if (engine::Object* main = engine::Engine::get().find_with_tag("MainCamera")) cam = main->get_component<engine::Camera>();
}

void Key::InsKey() { collect(true); }
void Key::RemoveCoin() { collect(false); }

void Key::collect(bool with_icon) {
  // The pickup animation and the blade may both ask; a pickup is collected once.
  if (collected_) return;
  collected_ = true;
  set_active(particleEffect, true);
  if (with_icon && !key_template.empty()) {
    engine::Camera* camera = cam ? cam.get() : engine::Camera::main();
    screenPos = camera ? camera->world_to_screen_point(transform().position()) : glm::vec3(0.0f);
    engine::Resources::instantiate(key_template, screenPos, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  }
  // The object lives on for kDestroyDelay seconds; with its collider on, the blade could touch it
  // again meanwhile.
  if (auto* box = object().get_component<engine::BoxCollider>()) box->set_enabled(false);
  set_active(obj, false);
  engine::destroy(&object(), kDestroyDelay);
}

// ---- PrizeCollection ----------------------------------------------------------------------

void PrizeCollection::start() {
  slicing = find_blade();
  SingletonClass* s = SingletonClass::instance.get();
  if (slicing) {
    if (coin_anim) {
      Target = slicing->coin_img;
    } else if (!slicing->img_key.empty()) {
      const int keys = s ? s->KEYS_COLLECTED : 1;
      const int last = static_cast<int>(slicing->img_key.size()) - 1;
      // collect_key has already counted this key, so the second key (count 2) flies to icon 1. The
      // clamp keeps a count of 0, or one past the list, on an existing icon.
      Target = slicing->img_key[static_cast<std::size_t>(std::clamp(keys - 1, 0, last))];
    }
  }
  if (Target && Target->parent()) object().set_parent(Target->parent(), true);
}

void PrizeCollection::update() {
  if (finish) return;
  if (!Target) {
    // Nothing to fly to: the icon goes at once.
    finish = true;
    engine::destroy(&object(), kDestroyDelay);
    return;
  }
  // speed is in fact a duration: at 2, time reaches 1 after two seconds. Zero or less counts as 1.
  time += engine::Time::delta_time() / (speed > 0 ? speed : 1.0f);
  engine::Transform& tr = transform();
  const glm::vec3 target = Target->transform().position();
  // Mixing starts from the current position, not the first one, so the flight gathers pace: at
  // speed 1 and 0.1 s frames, the first covers 10% of the way and the second 20% of the rest, 28%
  // together.
  tr.set_position(glm::mix(tr.position(), target, std::clamp(time, 0.0f, 1.0f)));
  if (glm::distance(tr.position(), target) < kArriveDistance) {
    if (!coin_anim && slicing) {
      SingletonClass* s = SingletonClass::instance.get();
      // The key icon lights up on arrival, not at pickup.
      slicing->ActivateKey(std::clamp((s ? s->KEYS_COLLECTED : 1) - 1, 0, SingletonClass::MaxKeys - 1));
    }
    finish = true;
    if (auto* animator = object().get_component<engine::Animator>()) animator->set_bool("finish", true);
    engine::destroy(&object(), kDestroyDelay);
  }
}
