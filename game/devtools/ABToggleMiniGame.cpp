/*
 * Copies the dropdown's value, option text and matching reward flags into fields at every update.
 */
#include "game/devtools/ABToggleMiniGame.h"

#include "engine/core/engine.h"

engine::Ref<ABToggleMiniGame> ABToggleMiniGame::instance;

void ABToggleMiniGame::awake() {
  instance = this;
  engine::Engine::get().keep_across_loads(&object());
}

void ABToggleMiniGame::update() {
  engine::Dropdown* d = abToggle.get();
  if (!d) return;
  const int v = d->value();
  m_DropdownValue = v;
  // The value is checked against the list before indexing; out of range, DropDown keeps its last
  // text.
  if (v >= 0 && v < static_cast<int>(d->options().size())) DropDown = d->options()[static_cast<std::size_t>(v)].text;
  Apply(v);
}

void ABToggleMiniGame::Apply(int v) {
  // Values outside 0 to 5 leave the flags as they were.
  if (v < 0 || v > 5) return;
  if (v == 1) {
    _isdoubleCoin = true;
    _isflat_minigame = _isknife_minigame = _isflat_large_multipliers = _isknife_large_multipliers = false;
    return;
  }
  _isflat_minigame = v == 2;
  _isknife_minigame = v == 3;
  _isflat_large_multipliers = v == 4;
  _isknife_large_multipliers = v == 5;
}
