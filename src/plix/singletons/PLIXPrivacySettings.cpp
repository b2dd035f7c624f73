/*
 * Keeps the acceptance in memory and the stored one in step: waking copies a stored answer in, and
 * the setter writes both and saves at once.
 */
#include "plix/singletons/PLIXPrivacySettings.h"

#include "engine/prefs/PlayerPrefs.h"

namespace bl::plix {

void PLIXPrivacySettings::Awake() {
    if (!RegisterInstance()) {
        return;
    }
    PlayerPrefs& prefs = PlayerPrefs::Default();
    if (prefs.HasKey(kAcceptedKey)) {
        _privacyPolicyAccepted = prefs.GetBool(kAcceptedKey, false);
    }
}

void PLIXPrivacySettings::SetPrivacyPolicyAccepted(bool accepted) {
    _privacyPolicyAccepted = accepted;
    PlayerPrefs::Default().SetBool(kAcceptedKey, accepted);
    PlayerPrefs::Default().Save();
}

} // namespace bl::plix
