/*
 * Shows, hides and measures banners through a native service, and turns native banner messages
 * into static events. The public calls get the service from Service() and fall back to false or 0
 * without it. BannersDelegate handles the other direction and also pauses the game music while a
 * modal view opened from a banner is up.
 */
#include "publisher_bridge/QVPBanners.h"

#include "engine/support/log.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPInternal.h"
#include "publisher_bridge/QVPSupport.h"

namespace Wexmoor::QVPlugins {

using engine::native::NativeBridge;
using engine::native::NativeObjectRef;
using Caller = QVPSoundMgr::Caller;
using detail::make_impl;
using detail::read_record;

bool QVPBanners::_implMade = false;
bool QVPBanners::_implIsEmpty = false;
std::unique_ptr<QVPNativeAdService> QVPBanners::_impl;

// Banners count as switched off only when the switches are known and say so. Null covers both a
// failed make_impl and an _impl that stayed empty, so callers need just one check.
NativeObjectRef QVPBanners::Service() {
  const QVPIncludedServices* s = QVPCore::IncludedServices();
  if (!make_impl(_implMade, _implIsEmpty, _impl, s && !s->banners, "getBanners",
                 "QVPBanners::AndroidImpl: failed to get native instance.", "QVPBanners::Impl: failed to create native impl"))
    return nullptr;
  return _impl ? _impl->Get() : nullptr;
}

bool QVPBanners::Show() {
  auto s = Service();
  return s ? NativeBridge::call(s, "show").as_bool().value_or(false) : false;
}

bool QVPBanners::Hide() {
  auto s = Service();
  return s ? NativeBridge::call(s, "hide").as_bool().value_or(false) : false;
}

int QVPBanners::GetAdHeight() {
  auto s = Service();
  if (!s) return 0;
  auto h = NativeBridge::call(s, "getAdHeight").as_integer().value_or(0);
  // A height outside the int range becomes 0 and is not cut down: 4294967396 would otherwise turn
  // into 100, a believable but false height.
  return h < INT32_MIN || h > INT32_MAX ? 0 : static_cast<int>(h);
}

// The flags and the pointer are cleared together, so the next Service() call starts afresh and no
// flag describes an implementation that is gone.
void QVPBanners::Reset() {
  OnStatusChangeEvent.clear();
  OnBannersReadyEvent.clear();
  OnBannersModalViewShownEvent.clear();
  OnBannersModalViewClosedEvent.clear();
  OnBannerILRD.clear();
  _implMade = false;
  _implIsEmpty = false;
  _impl.reset();
}

QVPBanners::BannersDelegate::BannersDelegate() {
  Receive("OnBannersStatusChange", &BannersDelegate::OnBannersStatusChange);
  Receive("OnBannersReady", &BannersDelegate::OnBannersReady);
  Receive("BannersOnModalViewShown", &BannersDelegate::BannersOnModalViewShown);
  Receive("BannersOnModalViewClosed", &BannersDelegate::BannersOnModalViewClosed);
  Receive("OnBannersILRD", &BannersDelegate::OnBannersILRD);
}

void QVPBanners::BannersDelegate::OnBannersStatusChange(const std::optional<std::string>& message) {
  engine::log::info("BannersDelegate::OnBannersStatusChange: " + message.value_or(""));
  const std::int64_t height = JsonUtilityWrapper::Int(read_record(message), "adHeight");
  // Same range rule as GetAdHeight, so listeners and callers of that method agree on 0 for an
  // impossible height.
  OnStatusChangeEvent.raise(height < INT32_MIN || height > INT32_MAX ? 0 : static_cast<int>(height));
}

void QVPBanners::BannersDelegate::OnBannersReady(const std::optional<std::string>&) { OnBannersReadyEvent.raise(); }

void QVPBanners::BannersDelegate::BannersOnModalViewShown(const std::optional<std::string>&) {
  // The music is paused before listeners run. The pause is made under the BANNERS caller, and the
  // closed handler must release it under the same one.
  QVPCore::SoundMgr().PauseGameMusic(true, Caller::BANNERS);
  OnBannersModalViewShownEvent.raise();
}

void QVPBanners::BannersDelegate::BannersOnModalViewClosed(const std::optional<std::string>&) {
  QVPCore::SoundMgr().PauseGameMusic(false, Caller::BANNERS);
  OnBannersModalViewClosedEvent.raise();
}

void QVPBanners::BannersDelegate::OnBannersILRD(const std::optional<std::string>& message) {
  OnBannerILRD.raise(AdRevenueRecord::From(read_record(message)));
}

}  // namespace Wexmoor::QVPlugins
