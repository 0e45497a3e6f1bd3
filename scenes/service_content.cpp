#include "scenes/service_content.h"

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/resources.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "publisher_bridge/QVPManager.h"
#include "publisher_bridge/QVPNativeCampaignVideoPlayer.h"
#include "publisher_bridge/QVPRateUs.h"
#include "publisher_bridge/RemoteConfigHelper.h"

namespace service_content {
namespace {

using engine::Object;

// A screen element covering the fraction (x, y, w, h) of the screen, from its lower left.
Object* element(Object* parent, const char* name, float x, float y, float w, float h) {
  Object* o = parent ? parent->create_child(name) : engine::create_object(name);
  const float sw = static_cast<float>(engine::Screen::width()), sh = static_cast<float>(engine::Screen::height());
  engine::RectTransform::of(*o).set_screen_rect({x * sw, y * sh, w * sw, h * sh});
  return o;
}

engine::Image* image(Object* o, const char* sprite) {
  auto* i = o->add_component<engine::Image>();
  i->set_sprite(engine::Sprite::named(sprite));
  return i;
}

// The backdrop behind the banner along the bottom edge, hidden until the first banner status;
// the facade sizes it to the banner.
Object* build_banner_backdrop(Object* parent) {
  Object* holder = engine::create_object("BannersBackgroundHolder", parent);
  Object* backdrop = element(holder, kBannerBackdrop, 0.0f, 0.0f, 1.0f, 0.0f);
  backdrop->set_tag(kBannerBackdrop);
  image(backdrop, "banner_backdrop")->set_raycast_target(false);
  backdrop->add_component<RectState>();
  backdrop->set_active(false);
  return holder;
}

// The dialog shown when the rate-us button finds no connection: a message and a close button.
Object* build_not_connected(Object* parent) {
  Object* dialog = engine::create_object(Wexmoor::QVPlugins::QVPRateUs::kNotConnectedCanvas, parent);
  dialog->add_component<engine::Canvas>();
  Object* panel = element(dialog, "Panel", 0.1f, 0.4f, 0.8f, 0.2f);
  image(panel, "rateus_panel");
  Object* message = element(panel, "MessageText", 0.15f, 0.5f, 0.7f, 0.05f);
  auto* text = message->add_component<engine::Text>();
  text->set_raycast_target(false);
  text->set_text("No internet connection. Please try again later.");
  Object* close = element(panel, "btn_close", 0.4f, 0.42f, 0.2f, 0.05f);
  image(close, "btn_close");
  engine::Ref<Object> self = dialog;
  close->add_component<engine::Button>()->on_click().add([self] {
    if (Object* d = self.get()) engine::destroy(d);
  });
  return dialog;
}

}  // namespace

void register_templates() {
  if (!engine::Resources::has_template(kBannerBackdrop)) engine::Resources::add_template(kBannerBackdrop, build_banner_backdrop);
  const char* dialog = Wexmoor::QVPlugins::QVPRateUs::kNotConnectedCanvas;
  if (!engine::Resources::has_template(dialog)) engine::Resources::add_template(dialog, build_not_connected);
}

void build(Object* canvas) {
  register_templates();
  engine::create_object("BannerController")->add_component<BannerController>();
  if (QVPManager* facade = QVPManager::Instance.get()) facade->backgroundHolderTemplate = kBannerBackdrop;

  // The campaign frame in the upper part of the screen, between the side buttons and below the
  // counters, clear of the knife and the bar: its image, a border, and the player's image and
  // button inside it. The frame wakes with its rectangle set.
  Object* frame = element(canvas, kNativeFrame, 0.2f, 0.62f, 0.6f, 0.16f);
  frame->set_active(false);
  image(frame, "native_frame")->set_raycast_target(false);
  Object* border = element(frame, "Border", 0.195f, 0.615f, 0.61f, 0.17f);
  image(border, "native_border")->set_raycast_target(false);
  auto* controller = frame->add_component<NativeController>();
  controller->border = border;
  const engine::Rect r = engine::RectTransform::of(*frame).screen_rect();
  controller->NativeControllerRect = {r.x, r.y, r.width, r.height};

  Object* player = element(frame, kCampaignPlayer, 0.21f, 0.63f, 0.58f, 0.14f);
  image(player, "native_video");
  player->add_component<engine::Button>();
  player->add_component<Wexmoor::QVPlugins::QVPNativeCampaignVideoPlayer>();
  frame->set_active(true);
}

}  // namespace service_content
