// The options on the menu: the music, sound, vibration and reduced-motion switches, the how-to-play,
// privacy and controls panels, the analytics consent and the deletion of its data, the resolution button
// and the game services' own screens, and the language button. The handlers store the switches and hand
// everything else to the framework.
#include "engine/core/Haptics.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "game/ControlsPanel.h"
#include "game/GameController.h"
#include "game/GameManager.h"
#include "game/LanguageChoice.h"
#include "game/ReducedMotion.h"
#include "plix/singletons/PLIXAnalyticsController.h"
#include "plix/singletons/PLIXGameServicesController.h"
#include "plix/singletons/PLIXGraphicSettings.h"
#include "plix/singletons/PLIXSettings.h"

namespace bl::game {
namespace {

// Each reader of this key uses true as the default, so vibration is on until the player switches
// it off.
constexpr const char* kHapticsKey = "Haptics";
constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
// (150, 190, 0) opaque.
constexpr glm::vec4 kConfirmGreen{0.5882353f, 0.74509805f, 0.0f, 1.0f};

// The two values are handed to Haptics::Rumble in this order.
struct Rumble {
    float strength;
    float seconds;
};
constexpr Rumble kMissRumble{0.45f, 0.08f};
constexpr Rumble kBlockRumble{0.9f, 0.45f};

// The sprite of a switch: element 0 while on, element 1 while off.
void ShowSwitch(Image* image, const std::vector<std::shared_ptr<const Sprite>>& sprites, bool on) {
    const size_t element = on ? 0 : 1;
    // Without an image, or with too few sprites in the list, the picture is left as it is.
    if (image != nullptr && element < sprites.size()) {
        image->SetSprite(sprites[element]);
    }
}

// A panel that is not set is passed over, so the handlers below can name all three panels without
// checking.
void SetPanel(GameObject* panel, bool shown) {
    if (panel != nullptr) {
        panel->SetActive(shown);
    }
}

} // namespace

// Brings sound and switch pictures in line with the stored settings. It only reads the
// preferences; a missing key counts as on for music, sound and vibration.
void GameController::InitMusicAndAudio() {
    PlayerPrefs& prefs = PlayerPrefs::Default();
    plix::PLIXSettings* settings = plix::PLIXSettings::Instance();
    const bool music = prefs.GetBool("Music", true);
    // Without the settings object nothing is muted or unmuted, but the picture still shows the
    // stored value.
    if (settings != nullptr) {
        music ? settings->UnmuteMusic() : settings->MuteMusic();
    }
    ShowSwitch(toggleMusicImage, toggleMusicSprites, music);
    const bool audio = prefs.GetBool("Audio", true);
    if (settings != nullptr) {
        audio ? settings->UnmuteAudio() : settings->MuteAudio();
    }
    ShowSwitch(toggleAudioImage, toggleAudioSprites, audio);
    // Vibration and reduced motion need only their pictures here: they are looked up again at the
    // moment they matter, in the rumble methods and in StartShineSequence.
    ShowSwitch(toggleHapticsImage, toggleHapticsSprites, prefs.GetBool(kHapticsKey, true));
    ShowSwitch(toggleReducedMotionImage, toggleReducedMotionSprites, ReducedMotion());
}

// The stored value decides which way to flip, not the picture or the sound's present state. With
// true stored, the music is muted, false is stored and sprite 1 is shown.
void GameController::ToggleMusicClicked() {
    PlayerPrefs& prefs = PlayerPrefs::Default();
    plix::PLIXSettings* settings = plix::PLIXSettings::Instance();
    const bool wasOn = prefs.GetBool("Music", true);
    if (settings != nullptr) {
        wasOn ? settings->MuteMusic() : settings->UnmuteMusic();
    }
    prefs.SetBool("Music", !wasOn);
    ShowSwitch(toggleMusicImage, toggleMusicSprites, !wasOn);
    // Saving comes last so that the value just flipped is part of what is saved.
    prefs.Save();
}

// Works like the music switch but on its own key, so sound and music can be turned off separately.
void GameController::ToggleAudioClicked() {
    PlayerPrefs& prefs = PlayerPrefs::Default();
    plix::PLIXSettings* settings = plix::PLIXSettings::Instance();
    const bool wasOn = prefs.GetBool("Audio", true);
    if (settings != nullptr) {
        wasOn ? settings->MuteAudio() : settings->UnmuteAudio();
    }
    prefs.SetBool("Audio", !wasOn);
    ShowSwitch(toggleAudioImage, toggleAudioSprites, !wasOn);
    prefs.Save();
}

void GameController::ToggleHapticsClicked() {
    PlayerPrefs& prefs = PlayerPrefs::Default();
    // This is already the new value, unlike wasOn in the two handlers above, so it is stored and
    // shown without being negated.
    const bool on = !prefs.GetBool(kHapticsKey, true);
    prefs.SetBool(kHapticsKey, on);
    ShowSwitch(toggleHapticsImage, toggleHapticsSprites, on);
    prefs.Save();
}

void GameController::ToggleReducedMotion() {
    // The present value comes from ReducedMotion(), the same call StartShineSequence makes, so no
    // default has to be repeated here.
    const bool on = !ReducedMotion();
    PlayerPrefs& prefs = PlayerPrefs::Default();
    prefs.SetBool(kReducedMotionKey, on);
    ShowSwitch(toggleReducedMotionImage, toggleReducedMotionSprites, on);
    prefs.Save();
}

// The preference is read at each rumble, so flipping the switch counts from the next one without
// anything being notified.
void GameController::RumbleForMiss() {
    if (PlayerPrefs::Default().GetBool(kHapticsKey, true)) {
        Haptics::Rumble(kMissRumble.strength, kMissRumble.seconds);
    }
}

void GameController::RumbleForBlock() {
    if (PlayerPrefs::Default().GetBool(kHapticsKey, true)) {
        Haptics::Rumble(kBlockRumble.strength, kBlockRumble.seconds);
    }
}

// Closing all three panels before opening one keeps at most one of them on screen. The how-to
// panel is closed too, so if it was already open it is switched off and on again.
void GameController::HowToOpened() {
    SetPanel(howToWrapper, false);
    SetPanel(privacySettingsWrapper, false);
    SetPanel(controlsWrapper, false);
    SetPanel(howToWrapper, true);
}

void GameController::HowToClosed() { SetPanel(howToWrapper, false); }

void GameController::PrivacySettingsOpened() {
    SetPanel(howToWrapper, false);
    SetPanel(privacySettingsWrapper, false);
    SetPanel(controlsWrapper, false);
    SetPanel(privacySettingsWrapper, true);
}

void GameController::PrivacySettingsClosed() { SetPanel(privacySettingsWrapper, false); }

// Only the other two panels are closed first; a controls panel that is already open simply stays
// active.
void GameController::ControlsOpened() {
    SetPanel(howToWrapper, false);
    SetPanel(privacySettingsWrapper, false);
    SetPanel(controlsWrapper, true);
}

void GameController::ControlsClosed() { SetPanel(controlsWrapper, false); }

// This only names the action to be bound; the controls panel does the waiting. Without a panel the
// press has no effect, and the same goes for the three handlers that follow.
void GameController::BindDrink() {
    if (controlsPanel != nullptr) {
        controlsPanel->Wait(ControlAction::Drink);
    }
}

void GameController::BindSmash() {
    if (controlsPanel != nullptr) {
        controlsPanel->Wait(ControlAction::Smash);
    }
}

void GameController::BindPause() {
    if (controlsPanel != nullptr) {
        controlsPanel->Wait(ControlAction::Pause);
    }
}

void GameController::ResetControls() {
    if (controlsPanel != nullptr) {
        controlsPanel->ResetToDefaults();
    }
}

// The argument is the wanted consent itself, not a request to flip it, so repeating a call passes
// on the same value.
void GameController::ToggleAnalyticsOptIn(bool optIn) {
    if (plix::PLIXAnalyticsController* analytics = plix::PLIXAnalyticsController::Instance()) {
        analytics->SetAnalyticsOptIn(optIn);
    }
}

// The consent switch is turned off before the deletion is requested, so the panel no longer shows
// consent by the time the data is to go.
void GameController::DeleteAnalyticsData() {
    if (analyticsOptInToggle != nullptr) {
        analyticsOptInToggle->SetIsOn(false);
    }
    if (plix::PLIXAnalyticsController* analytics = plix::PLIXAnalyticsController::Instance()) {
        analytics->DeleteAnalyticsData();
    }
    // The routine runs on by itself over the next seconds, while this handler returns at once.
    StartRoutine(ButtonGreen());
}

// Turns the button green as a confirmation and then back to white: a quarter of a second of
// waiting, then two seconds of green. The waits use real time, so a changed time scale does not
// stretch them.
Routine GameController::ButtonGreen() {
    if (deleteDataButton == nullptr || deleteDataImage == nullptr) {
        co_return;
    }
    ColorBlock colors = deleteDataButton->colors();
    co_await WaitForSecondsRealtime{0.25f};
    colors.normalColor = kWhite;
    deleteDataButton->SetColors(colors);
    deleteDataImage->SetColor(kConfirmGreen);
    co_await WaitForSecondsRealtime{2.0f};
    // The colours are read again after the wait instead of reusing the earlier copy, so a change
    // made to the other colours during those two seconds is kept.
    ColorBlock current = deleteDataButton->colors();
    current.normalColor = kWhite;
    deleteDataButton->SetColors(current);
    deleteDataImage->SetColor(kWhite);
}

void GameController::OpenAchievements() {
    if (plix::PLIXGameServicesController* services = plix::PLIXGameServicesController::Instance()) {
        services->ShowAchievementsUI();
    }
}

void GameController::OpenHighscores() {
    if (plix::PLIXGameServicesController* services = plix::PLIXGameServicesController::Instance()) {
        services->ShowLeaderboardsUI();
    }
}

void GameController::ResolutionChange() {
    plix::PLIXGraphicSettings* graphics = plix::PLIXGraphicSettings::Instance();
    // ChangeResolution both makes the change and returns the text to show. It is called only when
    // there is a label, so the resolution is not changed without being displayed.
    if (graphics != nullptr && resolutionText != nullptr) {
        resolutionText->SetText(graphics->ChangeResolution());
    }
}

// One button steps through the languages: each press chooses the one NextLanguage gives at that
// moment.
void GameController::LanguageClicked() {
    ChooseLanguage(NextLanguage());
}

} // namespace bl::game
