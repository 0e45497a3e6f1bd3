/*
 * One link in a structure of bones: a component with fluid values and references to child bones
 * and a Peeling, with hooks for start, trigger contact and the late update.
 */
#pragma once
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/handle.h"
#include "engine/core/object.h"

/* The name is enough for the Ref below, so Peeling's header is not needed here. */
class Peeling;

class Bone : public engine::Component {
 public:
  float fluid_speed = 1;
  float fluid_range = 0;
  float fluid = 0;
  std::vector<engine::Ref<Bone>> Child_bone_list;
  engine::Ref<Peeling> pelling;
  bool collide = false;
  int check_no = 5;
  bool last_collider = false;
  int fluid_type = 0;
  int dir = 0;
  float time = 0;
  engine::Ref<Bone> current_child_obj;
  engine::Ref<engine::Object> knife;

  Bone();

  void start() override;
  void on_trigger_enter(engine::Collider& other) override;
  void late_update() override;

  void ResetResistance();
};
