#pragma once
// Rewarded videos, interstitials and banners of the native side.
//
// A request's callback runs exactly once: when the native side refuses the show, at once with
// the failure outcome; otherwise when its closed message arrives. Requests made while an earlier
// ad is still showing wait their turn: closed messages complete the requests in the order they
// were shown, so no request loses its callback and no callback runs twice.

#include "publisher_bridge/AdRevenueRecord.h"
#include "publisher_bridge/QVPBanners.h"
#include "publisher_bridge/QVPInterstitials.h"
#include "publisher_bridge/QVPNativeAdService.h"
#include "publisher_bridge/QVPRewardedAds.h"
