/*
 * Peels one strip off the bar as the blade runs along its chain of segments. Peeling::start walks
 * the chain from the tip and gives the segments a Bone and a trigger box; a Bone touched by the
 * slicing blade raises the strip's target_percent. The fixed step eases percent toward that
 * target, drives sound and particles from the gap and bends the chain, and Bone::late_update then
 * adjusts touched segments. Touching the last segment calls DestroyObj, which drops the strip and
 * reports a finished layer or a finished bar through SingletonClass.
 */
#include "game/soap/Peeling.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/support/log.h"
#include "engine/support/random.h"
#include "game/SingletonClass.h"
#include "game/knife/Slicing.h"
#include "game/knife/TouchHandler.h"
#include "game/settings/LocalizationManager.h"
#include "game/soap/Bone.h"
#include "game/soap/HandleCuttedSoap.h"
#include "game/soap/physics_layers.h"

namespace {

// A chain longer than this is a broken template (no object named "Bone" above the tip).
constexpr int kMaxSegments = 256;

engine::Object* find_knife() {
  engine::Engine* e = engine::Engine::instance();
  return e ? e->find("KNIFE2") : nullptr;
}

void add_to_progress(float amount) {
  if (Slicing* b = find_blade()) {
    if (b->img_progressBar_old) b->img_progressBar_old->set_fill_amount(b->img_progressBar_old->fill_amount() + amount);
    if (b->img_progressBar_new) b->img_progressBar_new->set_fill_amount(b->img_progressBar_new->fill_amount() + amount);
  }
}

void set_progress(float value) {
  if (Slicing* b = find_blade()) {
    if (b->img_progressBar_old) b->img_progressBar_old->set_fill_amount(value);
    if (b->img_progressBar_new) b->img_progressBar_new->set_fill_amount(value);
  }
}

}  // namespace

// ---- Peeling --------------------------------------------------------------------------------

Peeling::Peeling() {
  // invoke and cancel_invoke name methods by these strings, so a renamed method needs the same
  // change here and at those calls.
  register_method("DestroyObj", &Peeling::DestroyObj);
  register_method("SetKnifePos", &Peeling::SetKnifePos);
  register_method("Xrotation", &Peeling::Xrotation);
  register_method("Zrotation", &Peeling::Zrotation);
  register_method("Remark", &Peeling::Remark);
  register_method("Audioplay", &Peeling::Audioplay);
  register_method("AudioPause", &Peeling::AudioPause);
  register_method("FadeInSound", &Peeling::FadeInSound);
}

TouchHandler* Peeling::touch_handler() const { return knife ? knife->get_component<TouchHandler>() : nullptr; }

engine::AudioSource* Peeling::audio() const {
  if (peelingAudio) return peelingAudio.get();
  SingletonClass* s = SingletonClass::instance.get();
  return s ? s->peelingAudio.get() : nullptr;
}

// Called from the tip upward, so a segment's children already carry the Bone that Bone::start
// looks for.
void Peeling::configure_segment(engine::Object& segment) {
  Bone* bone = segment.add_component<Bone>();
  bone->pelling = this;
  bone->check_no = 5;
  bone->fluid_speed = fluid_speed;
  bone->fluid_range = fluid_range;
  bone->fluid_type = fluid_type;
  auto* box = segment.add_component<engine::BoxCollider>();
  box->set_is_trigger(true);
  box->set_size(boxCollider_Size);
  box->set_center(boxCollider_Center);
  segment.set_layer(kBoneLayer);
  segment.set_tag("Bone");
}

void Peeling::start() {
  knife = find_knife();
  if (SingletonClass* s = SingletonClass::instance.get()) s->peelingMode = 1;
  if (engine::Object* p = object().parent()) Soap = p->parent();

  // The chain: the tip first, then parent after parent up to the one under "Bone".
  std::vector<engine::Ref<engine::Object>> chain;
  if (!bone_list.empty() && bone_list.front()) chain.push_back(bone_list.front());
  if (chain.empty()) {
    engine::log::error("Peeling: the strip '" + object().name() + "' has no tip segment");
  } else {
    configure_segment(*chain.back());
    // Each pass adds one parent and stops at the segment whose own parent is named "Bone". For tip
    // C under B under A under "Bone", the list becomes C, B, A, and A gets last_collider, which
    // later releases the strip.
    while (true) {
      engine::Object* parent = chain.back()->parent();
      if (!parent || parent == &object() || static_cast<int>(chain.size()) >= kMaxSegments) {
        engine::log::error("Peeling: the strip '" + object().name() + "' has no object named \"Bone\" above its tip");
        break;
      }
      chain.push_back(parent);
      configure_segment(*parent);
      if (parent->parent() && parent->parent()->name() == "Bone") {
        if (Bone* b = parent->get_component<Bone>()) b->last_collider = true;
        break;
      }
    }
  }
  bone_list = std::move(chain);
  // With 30 segments and a collider_value of 2 the total is 60. The tip adds nothing when touched,
  // so touches raise target_percent to 58 at most.
  total_percent = collider_value * static_cast<float>(bone_list.size());
  invoke("SetKnifePos", rot_speed + 0.5f);
  remark_string = {"smooth", "relaxing", "amazing", "so_satisfying"};
}

void Peeling::update() {
  if (handleCuttedSoap && handleCuttedSoap->finish) return;
  // With rot_speed 0.5 and a 0.02 s frame, rotx covers 4% of the remaining angle, so the turn
  // slows near its target; the clamp below keeps a long frame from overshooting. Only x is eased,
  // y and z are set at once.
  const float t = engine::Time::delta_time() / rot_speed;
  time = t;
  rotx += (target_rotx - rotx) * std::clamp(t, 0.0f, 1.0f);
  if (Soap) Soap->transform().set_local_euler_angles(glm::vec3(rotx, target_roty, target_rotz));
}

void Peeling::fixed_update() {
  if (finish) return;
  SingletonClass* s = SingletonClass::instance.get();
  engine::ParticleSystem* effect = s ? s->particleCollider.get() : nullptr;
  engine::AudioSource* sound = audio();
  // A gap under kSoundLead means the shown peel has caught up with the touched segments, so sound
  // and particles rest until another touch widens it.
  if (percent > target_percent - kSoundLead) {
    AudioPause();
    if (effect && effect->is_playing()) effect->stop();
  } else {
    if (!sound || !sound->is_playing()) Audioplay();
    if (effect && effect->is_stopped()) effect->play();
  }
  percent += (target_percent - percent) * std::clamp(speed * engine::Time::delta_time(), 0.0f, 1.0f);
  OnPeeled.raise(total_percent > 0 ? percent / total_percent : 0.0f);
  bend(soap_dir == 1);
}

// Segments 0 and 1 bend from the start, 2 to 23 wait for their own index, and 24 to 33 read the
// table: 24 gives 23.5 and 33 gives 27. The table needs one entry for each index from 24 up to
// kBendingSegments.
float Peeling::bend_offset(int i) {
  static constexpr float tail[] = {23.5f, 23.0f, 23.5f, 24.0f, 24.5f, 25.0f, 25.5f, 26.0f, 26.5f, 27.0f};
  if (i <= 1) return 0.0f;
  if (i <= 23) return static_cast<float>(i);
  if (i < kBendingSegments) return tail[i - 24];
  return 0.0f;
}

float Peeling::bend_of(int i) const {
  if (i < 0 || i >= kBendingSegments || i >= segment_count()) return 0.0f;
  // With collider_value 2 and percent 15, segment 5 gives 15 - 5 * 2 = 5 degrees, or 3 if Random
  // is 3; an inverse of -1 makes that -3. Random must not be negative, since std::clamp needs
  // ordered bounds.
  return std::clamp(percent - bend_offset(i) * collider_value, 0.0f, Random) * static_cast<float>(inverse);
}

void Peeling::bend(bool about_x) {
  const int n = std::min(segment_count(), kBendingSegments);
  for (int i = 0; i < n; ++i) {
    engine::Object* seg = bone_list[static_cast<std::size_t>(i)].get();
    if (!seg) continue;
    const glm::vec3 now = seg->transform().local_euler_angles();
    const float angle = bend_of(i);
    seg->transform().set_local_euler_angles(about_x ? glm::vec3(angle, 0.0f, now.z) : glm::vec3(now.x, 0.0f, angle));
  }
}

void Peeling::Xrotation() { bend(true); }
void Peeling::Zrotation() { bend(false); }

// Changes only the height and keeps the knife's x and z. With SmoothKnife the new position goes to
// TouchHandler as a target; otherwise the knife jumps there.
void Peeling::SetKnifePos() {
  if (!knife || !Plane) return;
  SingletonClass* s = SingletonClass::instance.get();
  const float y = Plane->transform().position().y;
  const glm::vec3 p = knife->transform().position();
  TouchHandler* th = touch_handler();
  if (s && s->SmoothKnife && th) {
    th->targetpos = glm::vec3(p.x, y, p.z);
    th->layerPos.y = y;
  } else {
    knife->transform().set_position(glm::vec3(p.x, y, p.z));
  }
}

void Peeling::Remark() {
  SingletonClass* s = SingletonClass::instance.get();
  if (!s) return;
  if (!remark_string.empty() && s->remark_txt) {
    const int i = engine::Random::range_int(0, static_cast<int>(remark_string.size()));
    s->remark_txt->set_text(LocalizationManager::localized(remark_string[static_cast<std::size_t>(i)]));
    s->remark_txt->object().set_active(true);
  }
  if (s->particleCollider) s->particleCollider->stop();
}

void Peeling::Audioplay() {
  SingletonClass* s = SingletonClass::instance.get();
  if (s && !s->IS_SOUND_OFF)
    if (engine::AudioSource* a = audio()) a->play();
}

void Peeling::AudioPause() {
  SingletonClass* s = SingletonClass::instance.get();
  if (s && !s->IS_SOUND_OFF)
    if (engine::AudioSource* a = audio()) a->pause();
}

void Peeling::FadeInSound() { AudioPause(); }

void Peeling::DestroyObj() {
  if (finish) return;  // a strip comes off once
  finish = true;
  // Once detached, the strip no longer follows the rotation that update gives the bar.
  object().set_parent(nullptr, true);
  AudioPause();
  Remark();
  // The boxes are switched off before the body starts to fall, so the loose strip cannot meet the
  // blade and peel further segments.
  for (const auto& seg : bone_list)
    if (seg)
      if (auto* box = seg->get_component<engine::BoxCollider>()) box->set_enabled(false);
  if (!object().get_component<engine::Rigidbody>()) object().add_component<engine::Rigidbody>();

  SingletonClass* s = SingletonClass::instance.get();
  // layer_count starts at zero here, so 7 means the eighth strip. A pending SetKnifePos is
  // cancelled because it would change the height of a knife just sent to startPos.
  if (s && s->layer_count >= 7) {
    cancel_invoke("SetKnifePos");
    if (TouchHandler* th = touch_handler()) {
      if (s->SmoothKnife) th->targetpos = th->startPos;
      else if (knife) knife->transform().set_position(th->startPos);
    }
    if (handleCuttedSoap) handleCuttedSoap->ChangeLevels();
    s->SoapCompleted = true;
  } else if (s) {
    s->layerDone = true;
  }
  if (engine::Engine* e = engine::Engine::instance()) e->destroy(&object(), kDestroyDelay);
}

// ---- Bone -----------------------------------------------------------------------------------

Bone::Bone() { register_method("ResetResistance", &Bone::ResetResistance); }

void Bone::start() {
  knife = find_knife();
  Child_bone_list.clear();
  // Each depth starts again at this object and follows first children. A missing child, or one
  // without a Bone, adds nothing, so the tip keeps an empty list, and on_trigger_enter recognises
  // it by that.
  for (int depth = 1; depth <= check_no; ++depth) {
    engine::Object* o = &object();
    Bone* found = nullptr;
    for (int d = 0; d < depth; ++d) {
      if (o->child_count() == 0) {
        o = nullptr;
        break;
      }
      o = o->child(0);
      found = o->get_component<Bone>();
      if (!found) break;
    }
    if (o && found) Child_bone_list.push_back(found);
    current_child_obj = found;
  }
}

void Bone::on_trigger_enter(engine::Collider& other) {
  if (other.object().layer() != SoapPhysicsLayers::Knife) return;
  Slicing* blade = find_blade();
  if (!blade || !blade->is_slicing || collide) return;
  if (Child_bone_list.empty()) {
    collide = true;  // the tip: the peel has begun
    return;
  }
  bool child_peeled = false;
  // One peeled segment among the nearest five on the tip side is enough, so the blade may skip
  // four in a row: once the tip is touched, index 5 can peel but index 6 cannot yet.
  for (const auto& c : Child_bone_list) child_peeled = child_peeled || (c && c->collide);
  if (!child_peeled) return;

  collide = true;
  SingletonClass* s = SingletonClass::instance.get();
  if (s) {
    cancel_invoke("ResetResistance");
    s->knifeResistanceValue = 32;
    s->tapToCutSpeed = s->idletapToCutSpeed + s->KnifeSpeed;
    invoke("ResetResistance", 0.1f);
    add_to_progress(s->slicingValue);
  }
  if (auto* box = object().get_component<engine::BoxCollider>()) box->set_enabled(false);
  Peeling* strip = pelling.get();
  if (strip) strip->target_percent += strip->collider_value;
  if (fluid_type == 2 || fluid_type == 3) {
    glm::vec3 p = transform().local_position();
    if (strip && strip->soap_dir == 1) p.x = engine::Random::range_float(-0.003f, -0.001f);
    else p.z = engine::Random::range_float(0.001f, 0.003f);
    transform().set_local_position(p);
  }
  if (last_collider) {
    // Replaces the sum of slicingValue steps with the exact share of eight strips, so skipped
    // segments leave no shortfall: layer_count 2 gives 3 * 0.125 = 0.375.
    if (s) set_progress(static_cast<float>(s->layer_count + 1) * 0.125f);
    if (strip) strip->DestroyObj();
  }
}

void Bone::late_update() {
  if (!collide) return;
  Peeling* strip = pelling.get();
  if (!strip) return;
  // fluid slides toward -fluid_range, and subtracting it deepens the bend: with fluid_range 4 and
  // percent 10 the angle nears 14, unless Random caps it first. A larger fluid_speed slows the
  // slide because it divides the frame time.
  fluid += (-fluid_range - fluid) * std::clamp(engine::Time::delta_time() / fluid_speed, 0.0f, 1.0f);
  const float bend = std::clamp(strip->percent - fluid, 0.0f, strip->Random) * static_cast<float>(strip->inverse);
  const bool about_x = strip->soap_dir == 1;
  // Types 1 to 3 overwrite the rotation set by Peeling::bend; other values leave it alone.
  if (fluid_type == 1 || fluid_type == 2) {
    transform().set_local_euler_angles(about_x ? glm::vec3(bend, 0, 0) : glm::vec3(0, 0, bend));
  } else if (fluid_type == 3) {
    // The sideways twist grows with half of percent and stops at -4.5, reached when percent is 9.
    const float w = std::clamp(strip->percent * -0.5f, -4.5f, 0.0f);
    transform().set_local_euler_angles(about_x ? glm::vec3(bend, 0, w) : glm::vec3(w, 0, bend));
  }
}

void Bone::ResetResistance() {
  engine::Object* k = knife ? knife.get() : find_knife();
  if (k)
    if (auto* th = k->get_component<TouchHandler>()) th->ResetPos();
}
