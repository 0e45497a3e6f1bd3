#pragma once
// The native campaign (an in-game promotion video played by a scene video player), the
// promotion stand of more apps, privacy consent and the rate-us prompt.

#include "publisher_bridge/ConsentType.h"
#include "publisher_bridge/QVPNativeCampaign.h"
#include "publisher_bridge/QVPNativeCampaignVideoPlayer.h"
#include "publisher_bridge/QVPPrivacySettings.h"
#include "publisher_bridge/QVPPromotion.h"
#include "publisher_bridge/QVPRateUs.h"
#include "publisher_bridge/QVPRateUsCanvas.h"
