/*
 * Keeps a single instance alive across scenes and, while isDebugActive is set, turns the
 * dropdown's value into reward kind and move count each frame.
 */
#include "game/devtools/Match3_Dropdown.h"

#include "engine/core/engine.h"

engine::Ref<Match3_Dropdown> Match3_Dropdown::Instance;

void Match3_Dropdown::awake() {
  if (Instance && Instance.get() != this) {
    engine::Engine::get().destroy(this);
    return;
  }
  Instance = this;
  engine::Engine::get().keep_across_loads(&object());
  object().set_active(false);
}

void Match3_Dropdown::update() {
  if (!isDebugActive) return;
  engine::Dropdown* d = Match_Dropdown.get();
  if (!d) return;
  const int v = d->value();
  Match_DropdownValue = v;
  if (v >= 0 && v < static_cast<int>(d->options().size())) Match_group = d->options()[static_cast<std::size_t>(v)].text;
  Apply(v);
}

void Match3_Dropdown::Apply(int v) {
  static constexpr int kMoves[] = {5, 8, 12};
  if (v < 0 || v > 5) return;
  // Values 0 to 2 are "RV", 3 to 5 "Free"; value 4 gives "Free" and kMoves[1], 8 moves.
  RV_FOR_FREE = v < 3 ? "RV" : "Free";
  NUMBER_OF_MOVES = kMoves[v % 3];
}
