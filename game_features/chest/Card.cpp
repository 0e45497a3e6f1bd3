/*
 * Raises one of two shared flags when a registered method is called; with no SingletonClass
 * instance alive, the call changes nothing.
 */
#include "game_features/chest/Card.h"

#include <algorithm>
#include <charconv>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "game/SingletonClass.h"

Card::Card() {
  register_method("OpenCard", &Card::OpenCard);
  register_method("OpenChest", &Card::OpenChest);
}

void Card::OpenCard() {
  if (SingletonClass* s = SingletonClass::instance.get()) s->IS_CARD_OPEN = true;
}

void Card::OpenChest() {
  if (SingletonClass* s = SingletonClass::instance.get()) s->IS_CHEST_OPEN = true;
}
