/*
 * Builds the controls of the knife panel and binds them to a KnifeSelection component.
 * register_templates supplies the page and box templates by name, which KnifeSelection later
 * instantiates each time it opens; build creates the fixed parts around them and connects clicks
 * and page changes to the store's methods. The two sides agree on child positions as well as on
 * names, so the order in which children are created here is part of the contract.
 */
#include "game/store/KnifePanelContent.h"

#include <memory>
#include <string>

#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/core/resources.h"
#include "engine/ui/graphic.h"
#include "engine/ui/paged_scroll_view.h"
#include "engine/ui/selectable.h"
#include "game/SingletonClass.h"
#include "game/level/GameManager.h"
#include "game/store/KnifeSelection.h"
#include "game/windows/WindowManager.h"

using engine::Object;

namespace knife_panel_content {
namespace {

Object* hidden(Object* parent, const std::string& name) {
  Object* o = parent->create_child(name);
  o->set_active(false);
  return o;
}

// The extra children are created hidden, straight after the button and before any text is added,
// so they hold indices 0 to children - 1. KnifeSelection switches its marks on and off by such an
// index.
Object* button(Object* parent, const std::string& name, int children = 0) {
  Object* o = parent->create_child(name);
  o->add_component<engine::Image>()->set_sprite(engine::Sprite::named(name));
  o->add_component<engine::Button>();
  for (int i = 0; i < children; ++i) hidden(o, name + "_" + std::to_string(i));
  return o;
}

engine::Text* text(Object* parent, const std::string& name, std::string value = {}) {
  auto* t = parent->create_child(name)->add_component<engine::Text>();
  t->set_raycast_target(false);
  t->set_text(std::move(value));
  return t;
}

// A box: child 0 the icon group (a tap selects its knife) with the icon image, child 1 the
// selection mark, child 2 the lock, child 3 the pick highlight; an animator with "flip".
Object* build_box(Object* parent) {
  // KnifeSelection reaches these children by index and refuses a box with fewer than four, so new
  // children belong at the end.
  Object* box = engine::create_object(KnifeSelection::kBoxTemplate, parent);
  Object* icon = box->create_child("Icon");
  icon->add_component<engine::Image>();
  icon->add_component<engine::Button>();
  icon->create_child("Image")->add_component<engine::Image>()->set_raycast_target(false);
  hidden(box, "Selected");
  hidden(box, "Lock");
  hidden(box, "Highlight");
  box->add_component<engine::Animator>()->set_controller(KnifeSelection::kBoxTemplate);
  return box;
}

Object* build_page(Object* parent) { return engine::create_object(KnifeSelection::kPageTemplate, parent); }

// Adds a click handler that reaches the store through a Ref; once the store is destroyed the click
// is ignored instead of using a dangling pointer.
template <class F>
void on_click(Object* o, KnifeSelection* store, F fn) {
  engine::Ref<KnifeSelection> ref = store;
  o->get_component<engine::Button>()->on_click().add([ref, fn] {
    if (KnifeSelection* k = ref.get()) fn(*k);
  });
}

}  // namespace

// Each asset is registered only if its name is still free, so repeated calls keep the first
// registration.
void register_templates() {
  if (!engine::AnimatorController::load(KnifeSelection::kBoxTemplate)) {
    // The box turns over to show the knife it holds.
    auto c = std::make_shared<engine::AnimatorController>(KnifeSelection::kBoxTemplate);
    c->add_state("Idle", 0.1f, true);
    c->add_state("Flip", 0.5f, false);
    c->add_bool("flip");
    // There is no transition back to Idle; a box returns to it by being built anew when the panel
    // opens.
    c->add_transition("Idle", "Flip").conditions.push_back({"flip", engine::ConditionMode::If, 0});
    engine::AnimatorController::register_asset(c);
  }
  if (!engine::Resources::has_template(KnifeSelection::kPageTemplate))
    engine::Resources::add_template(KnifeSelection::kPageTemplate, build_page);
  if (!engine::Resources::has_template(KnifeSelection::kBoxTemplate))
    engine::Resources::add_template(KnifeSelection::kBoxTemplate, build_box);
}

// Returns null when the game manager has no knife panel, so callers must be ready for that.
// Otherwise the result is the component added to the panel.
KnifeSelection* build(GameManager& gm) {
  register_templates();
  Object* panel = gm.knifePanel.get();
  if (!panel) return nullptr;
  Object* pages = panel->find_child("Pages");
  if (!pages) pages = panel->create_child("Pages");
  auto* store = panel->add_component<KnifeSelection>();
  store->gameManager = &gm;

  Object* scroll = pages->create_child("ScrollView");
  auto* view = scroll->add_component<engine::PagedScrollView>();
  view->set_content(scroll->create_child("Content"));
  store->scrollView = view;
  store->content = view->content();
  // Paging by any route, whether swipe, arrow or page button, is reported to the store here.
  view->on_page_changed().add([ref = engine::Ref<KnifeSelection>(store)](int) {
    if (KnifeSelection* k = ref.get()) k->PanelChanged();
  });

  Object* prev = button(pages, "btn_prev");
  Object* next = button(pages, "btn_next");
  store->btn_prev = prev;
  store->btn_next = next;
  engine::Ref<engine::PagedScrollView> view_ref = view;
  for (Object* b : {prev, next}) {
    const bool forward = b == next;
    on_click(b, store, [view_ref, forward](KnifeSelection& k) {
      // The store's own step runs first; the view then moves and its page change arrives
      // separately through PanelChanged.
      forward ? k.Next() : k.Prev();
      // The view pages; its page change reaches CheckButton.
      if (engine::PagedScrollView* v = view_ref.get()) forward ? v->next_page() : v->previous_page();
    });
  }
  // The five hidden children include room for the mark that RefreshFreeCoinButton toggles. An
  // index past the last child would be skipped silently, so keep this count in line with it.
  Object* freecoin = button(pages, "freecoin_btn", 5);
  freecoin->set_active(false);
  store->freecoin_btn = freecoin;
  on_click(freecoin, store, [](KnifeSelection& k) { k.GetMoreCoin(); });
  Object* unlock_new = button(pages, "unlockNewKnife_btn", 4);
  store->unlockNewKnife_btn = unlock_new;
  on_click(unlock_new, store, [](KnifeSelection& k) { k.UnlockKnifeNewStoreKnife(); });
  if (Object* unlock = panel->find_child("btn_unlock")) {
    on_click(unlock, store, [](KnifeSelection& k) { k.UnlockKnife(); });
    // A "Price" text already on the button is reused; without one, a new text is made so that the
    // price always has somewhere to go.
    if (engine::Text* t = unlock->find_child("Price") ? unlock->find_child("Price")->get_component<engine::Text>() : nullptr)
      store->txt_unlockKnifePrice = t;
    else
      store->txt_unlockKnifePrice = text(unlock, "txt_unlockKnifePrice");
  }
  store->txt_unlockKnifePriceNewStoreKnife = text(unlock_new, "txt_unlockKnifePriceNewStoreKnife");
  for (int page = 0; page < 3; ++page) {
    Object* b = button(pages, "switchPanle_btn" + std::to_string(page));
    // OnPanleSwitch tints child 0 of the button, so this image has to be the first child.
    b->create_child("Image")->add_component<engine::Image>()->set_raycast_target(false);
    // Pushed in page order, because OnPanleSwitch compares a button's position in this list with
    // the page number.
    store->switchPanle_btn.push_back(b->get_component<engine::Button>());
    engine::Ref<engine::PagedScrollView> v = view;
    on_click(b, store, [page, v](KnifeSelection& k) {
      k.OnPanleSwitch(page);
      if (engine::PagedScrollView* sv = v.get()) sv->go_to_page(page);
    });
  }
  Object* preview = pages->create_child("knife_model");
  // The model of knife n is child n - 1, so knife 21 is child 20. SelectNumber relies on this
  // order to show and hide models.
  for (int n = 1; n <= SingletonClass::KnifeNumberCount; ++n) hidden(preview, "Knife" + std::to_string(n));
  store->knife_model = preview;
  store->audioSource = pages->create_child("Audio")->add_component<engine::AudioSource>();
  // Assigns into slots that the KnifeSelection constructor has already sized; sprite "knife1" goes
  // to index 0.
  for (int n = 1; n <= KnifeSelection::kBoxesPerPage; ++n)
    store->knifes[static_cast<std::size_t>(n - 1)] = engine::Sprite::named("knife" + std::to_string(n));

  // The last child, shown instead of the store: a label and a close button.
  Object* last = panel->child(panel->child_count() - 1);
  // If the last child is one of the store's own parts, a new child is appended, so that the title
  // and close button do not end up among the store controls.
  if (last == pages || last->name() == "btn_unlock") last = panel->create_child("KnifeCollection");
  text(last, "txt_title", "Knives");
  Object* close = button(last, kCloseButton);
  engine::Ref<Object> panel_ref = panel;
  engine::Ref<GameManager> gm_ref = &gm;
  close->get_component<engine::Button>()->on_click().add([panel_ref, gm_ref] {
    // The window manager is looked up at the click, so it may be set after the panel is built; if
    // either object is missing, the press does nothing.
    GameManager* g = gm_ref.get();
    if (WindowManager* wm = g ? g->windowManager.get() : nullptr) wm->CloseMe(panel_ref.get());
  });
  return store;
}

}  // namespace knife_panel_content
