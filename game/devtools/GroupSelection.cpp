/*
 * Ties four toggles to QVP_GROUP_NO in both directions. Showing the picker goes from the stored
 * name to a toggle, and the Select methods go from a toggle to the name. B, C and D then adjust
 * the soap-editor button reached through touchHandler, while A leaves it alone.
 */
#include "game/devtools/GroupSelection.h"

#include "game/SingletonClass.h"
#include "game/knife/TouchHandler.h"
#include "publisher_bridge/QVPManager.h"

namespace {

SingletonClass* shared() { return SingletonClass::instance.get(); }

// A toggle that is off counts as not chosen, so a call for one being switched off cannot overwrite
// the current group.
bool chosen(engine::Toggle* toggle) { return toggle && toggle->is_on(); }

void show(engine::Object* parent, const char* child, bool on) {
  if (engine::Object* c = parent ? parent->find_child(child) : nullptr) c->set_active(on);
}

}  // namespace

void GroupSelection::on_enable() {
  SingletonClass* s = shared();
  if (!s) return;
  const std::pair<const std::string*, engine::Toggle*> groups[] = {
      {&s->AB_TEST_GROUPA, A.get()}, {&s->AB_TEST_GROUPB, B.get()}, {&s->AB_TEST_GROUPC, C.get()}, {&s->AB_TEST_GROUPD, D.get()}};
  // The first matching name wins, and with no match the toggles stay as they are.
  for (const auto& [name, toggle] : groups)
    if (*name == s->QVP_GROUP_NO) {
      if (toggle) toggle->set_is_on(true);
      return;
    }
}

void GroupSelection::SelectGroupA(engine::Toggle* toggle) {
  if (!chosen(toggle)) return;
  if (SingletonClass* s = shared()) s->QVP_GROUP_NO = s->AB_TEST_GROUPA;
}

void GroupSelection::SelectGroupB(engine::Toggle* toggle) {
  if (!chosen(toggle)) return;
  if (SingletonClass* s = shared()) s->QVP_GROUP_NO = s->AB_TEST_GROUPB;
  TouchHandler* t = touchHandler.get();
  if (engine::Object* b = t ? t->btn_openSoapEditor.get() : nullptr) b->set_active(false);
}

void GroupSelection::SelectGroupC(engine::Toggle* toggle) {
  if (!chosen(toggle)) return;
  SingletonClass* s = shared();
  if (s) s->QVP_GROUP_NO = s->AB_TEST_GROUPC;
  TouchHandler* t = touchHandler.get();
  engine::Object* b = t ? t->btn_openSoapEditor.get() : nullptr;
  // While soapEditorAds is true, picking C changes only the group name and leaves the button
  // untouched.
  if (b && s && !s->soapEditorAds) {
    b->set_active(true);
    show(b, "video", false);
    show(b, "bar", true);
    show(b, "disable", true);
  }
}

void GroupSelection::SelectGroupD(engine::Toggle* toggle) {
  if (!chosen(toggle)) return;
  SingletonClass* s = shared();
  if (s) s->QVP_GROUP_NO = s->AB_TEST_GROUPD;
  TouchHandler* t = touchHandler.get();
  engine::Object* b = t ? t->btn_openSoapEditor.get() : nullptr;
  if (!b) return;
  // The children below are set even when the button itself is not shown here.
  if (s && !s->soapEditorAds) b->set_active(true);
  QVPManager* f = QVPManager::Instance.get();
  // With no QVPManager the video counts as not ready, so "videoGrey" is turned on.
  const bool ready = f && f->IsRvReady();
  show(b, ready ? "video" : "videoGrey", true);
  show(b, "bar", false);
  show(b, "disable", false);
}
