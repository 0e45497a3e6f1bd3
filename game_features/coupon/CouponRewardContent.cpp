/*
 * Registers a code-built template for the coupon reward window along with its three-state animator
 * controller, and supplies the launcher component that opens the window. The templates have to be
 * registered before the launcher starts, because it creates the window by template name. The
 * launcher puts the new window under its canvas and hands it to WindowManager, while the panel
 * receives its texts, animator and claim button during the build.
 */
#include "game_features/coupon/CouponRewardContent.h"

#include <memory>

#include "engine/anim/animator_controller.h"
#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "game/windows/WindowManager.h"
#include "game_features/coupon/CouponReward.h"
#include "game_services/Coupons.h"

namespace coupon_reward_content {

namespace {

// At the first frame of the main scene: the window opens when closed coupons wait.
class CouponRewardLauncher : public engine::Component {
 public:
  engine::Ref<engine::Object> canvas;

  void start() override {
    using Quillfen::GameServices::Coupons;
    // The service state is tested first, so the coupon list is only asked for once the service is
    // up.
    if (!Coupons::IsInitialized() || Coupons::GetClosedCoupons().empty()) return;
    engine::Object* window = engine::Resources::instantiate(kCouponRewardWindow, canvas.get());
    if (window) WindowManager::AddWindow(window);
  }
};

engine::Object* build_window(engine::Object* parent) {
  const float w = static_cast<float>(engine::Screen::width());
  const float h = static_cast<float>(engine::Screen::height());
  engine::Object* root = engine::create_object(kCouponRewardWindow, parent);
  root->set_active(false);
  root->add_component<engine::Canvas>()->set_sort_order(25);
  auto* panel = root->add_component<CouponReward>();
  auto* animator = root->add_component<engine::Animator>();
  animator->set_controller(kCouponRewardController);
  panel->_animator = animator;
  auto text = [&](const char* name, float y) {
    // Starting 300 left of the middle centres the 600 wide box: on a screen 1080 wide it spans 240
    // to 840.
    engine::Text* t = engine::create_ui_element(root, name, {w / 2 - 300, y, 600, 100})->add_component<engine::Text>();
    t->set_raycast_target(false);
    return t;
  };
  panel->_title = text("txt_title", h - 400);
  panel->_message = text("txt_message", h - 550);
  panel->_amount = text("txt_amount", h - 700);
  engine::Object* claim = engine::create_ui_element(root, "btn_claim", {w / 2 - 200, 200, 400, 120});
  claim->add_component<engine::Image>();
  // The click handler keeps a handle instead of the raw pointer, so a click that arrives after the
  // panel is gone does nothing.
  engine::Ref<CouponReward> ref = panel;
  claim->add_component<engine::Button>()->on_click().add([ref] {
    if (CouponReward* p = ref.get()) p->OnClaimButtonClicked();
  });
  return root;
}

}  // namespace

void register_templates() {
  // A controller that is already registered is kept, so a repeated call does not replace it.
  if (!engine::AnimatorController::load(kCouponRewardController)) {
    auto c = std::make_shared<engine::AnimatorController>(kCouponRewardController);
    c->add_state("Idle", 1.0f, true);
    c->add_state(CouponReward::kShowRewardState, 0.5f);
    c->add_state(CouponReward::kCollectState, 0.6f);
    engine::AnimatorController::register_asset(c);
  }
  if (!engine::Resources::has_template(kCouponRewardWindow))
    engine::Resources::add_template(kCouponRewardWindow, build_window);
}

void add_launcher(engine::Object* host, engine::Object* canvas) {
  host->add_component<CouponRewardLauncher>()->canvas = canvas;
}

}  // namespace coupon_reward_content
