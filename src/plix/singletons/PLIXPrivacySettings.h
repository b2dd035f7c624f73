#pragma once
// Whether the player has accepted the privacy policy. Read from the preferences store once, when the
// singleton wakes up at start-up; the start scene reads it to choose its next scene and the
// privacy-policy scene writes it. Main thread only.

#include "engine/scene/PersistentSingleton.h"

namespace bl::plix {

class PLIXPrivacySettings : public PersistentSingleton<PLIXPrivacySettings> {
public:
    static constexpr const char* kAcceptedKey = "USER_PRIVACY_POLICY_ACCEPTED";

    /// The acceptance in memory.
    bool PrivacyPolicyAccepted() const { return _privacyPolicyAccepted; }
    /// Changes the acceptance in memory only; the next launch reads the stored one.
    void SetPrivacyPolicyAcceptedInMemory(bool accepted) { _privacyPolicyAccepted = accepted; }
    /// Changes the acceptance, stores it and saves the store.
    void SetPrivacyPolicyAccepted(bool accepted);

    void Awake() override;

private:
    bool _privacyPolicyAccepted = false;
};

} // namespace bl::plix
