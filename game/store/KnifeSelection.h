#pragma once
// The knife store on the knife panel: pages of nine knife boxes in a paging scroll view, the
// purchase of a random knife not yet owned of the regular or the second family at a price that
// rises by 50 with each knife bought, the random-pick animation, the knife selection, and free
// coins for a rewarded video.
//
// The shared state switches this component off at its creation while the store switch is on;
// the panel then shows only its last child, and the operations below stay callable from the
// panel's controls. Opening (the pages rebuilt from the stored keys) and the per-frame card
// reveal run only while the component is enabled.
//
// A purchase decides its prize and stores the knife together with the payment; the pick
// animation that follows only shows what was bought. A purchase with every knife of the family
// owned charges nothing. Hiding the panel during the pick ends it at once with the knife
// selected.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/async/routine.h"
#include "engine/audio/audio_source.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/render/color.h"
#include "engine/render/material.h"
#include "engine/ui/graphic.h"
#include "engine/ui/paged_scroll_view.h"
#include "engine/ui/selectable.h"

class GameManager;

class KnifeSelection : public engine::Component {
 public:
  static constexpr int kBoxesPerPage = 9;
  static constexpr int kPriceStep = 50;
  static constexpr float kPickStepSeconds = 0.15f;
  static constexpr const char* kPageTemplate = "KnifePage";
  static constexpr const char* kBoxTemplate = "KnifeBox";
  // Knife box children.
  static constexpr int kBoxIcon = 0, kBoxMark = 1, kBoxLock = 2, kBoxHighlight = 3;
  // Buy buttons show their too-few-coins mark at child 3, the free-coins button its
  // video-not-ready mark at child 4.
  static constexpr int kBuyMarkChild = 3, kVideoMarkChild = 4;

  std::vector<std::shared_ptr<const engine::Sprite>> knifes;  // regular icons, 9 slots
  engine::Ref<engine::Object> content;                        // held, not used
  std::string pageTemplate = kPageTemplate;
  std::string boxTemplate = kBoxTemplate;
  std::vector<engine::Ref<engine::Object>> panels_list;
  int curr_panel_number = 0;  // held, not used
  int curr_box_number = 0;    // held, not used
  int current_screen = 0;
  engine::Ref<engine::Object> btn_prev;
  engine::Ref<engine::Object> btn_next;
  int openedKnifeNo = 0;
  engine::Ref<engine::Text> txt_unlockKnifePrice;
  engine::Ref<engine::Text> txt_unlockKnifePriceNewStoreKnife;
  engine::Ref<engine::Object> highlighted_object;
  engine::Ref<engine::Object> knife_model;
  bool is_unlocking = false;
  engine::Ref<GameManager> gameManager;
  engine::Ref<engine::PagedScrollView> scrollView;
  engine::Ref<engine::AudioSource> audioSource;
  std::string audioClip_knife_unlock = "knife_unlock";
  std::vector<engine::Ref<engine::Button>> switchPanle_btn;
  engine::Ref<engine::Object> unlockNewKnife_btn;
  engine::Ref<engine::Object> freecoin_btn;
  engine::Color dissableCol{0.5f, 0.5f, 0.5f, 1.0f};
  int panleNo = 0;

  // The pending rewarded-video callbacks of the free-coins offer.
  static std::function<void()> action_RewardWatchAd;
  static std::function<void()> action_FailedRewardWatchAd;

  KnifeSelection();

  void on_enable() override;
  void on_disable() override;
  void update() override;

  void UnlockKnife();
  void UnlockKnifeNewStoreKnife();
  // `icon` is a box's icon group, named with the knife number.
  void SelectKnife(engine::Object* icon);
  void OnPanleSwitch(int page);
  void CheckButton();
  void PanelChanged() { CheckButton(); }
  void GetMoreCoin();
  void SuccessGetCoinReward();
  void FailedGetCoinReward() {}
  void Next() {}
  void Prev() {}

  // The box of knife `number` (1 to 27) among the pages built at the last opening, or null.
  engine::Object* BoxOf(int number) const;
  engine::Object* RegularBuyButton() const;

 private:
  struct Family;
  static const Family& family(int panel);
  void Opening();
  engine::Object* BuildPage(int index, int firstNumber, const char* ownedKey,
                            const std::vector<std::shared_ptr<const engine::Sprite>>* sprites);
  void ApplyBuyRule(int panel);
  void Purchase(int panel);
  std::vector<int> DrawCandidates(int panel);
  engine::Routine RandomPick(int panel, std::vector<int> candidates, bool animated);
  void GrantShown(int panel, int familyIndex, bool withSound);
  void FinishPick();
  void SelectNumber(int number, engine::Object* box);
  void RefreshFreeCoinButton();

  int pending_number_ = 0;  // the knife bought, selected when the pick ends
  engine::RoutineId pick_{};
};
