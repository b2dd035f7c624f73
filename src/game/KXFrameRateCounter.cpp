#include "game/KXFrameRateCounter.h"

#include "engine/core/Application.h"
#include "engine/core/Language.h"
#include "engine/core/Time.h"
#include "engine/ui/Text.h"

#include <string>

namespace bl::game {

void KXFrameRateCounter::Start() {
    _nextUpdate = updateInterval;
    Application::SetTargetFrameRate(limitFramerate ? frameLimit : 30);
    const float height = static_cast<float>(maxScreenWidth) / static_cast<float>(Screen::width()) *
                         static_cast<float>(Screen::height());
    Screen::SetResolution(maxScreenWidth, static_cast<int>(height), true);
}

void KXFrameRateCounter::Update() {
    const float frameTime = Time::deltaTime();
    _nextUpdate -= frameTime;
    if (frameTime > 0.0f) {
        _frames += 1;
        _time += Time::timeScale() / frameTime;
    } else if (Time::unscaledDeltaTime() > 0.0f) {
        // Paused: the quotient has no value, but the frame's real rate does.
        _frames += 1;
        _time += 1.0f / Time::unscaledDeltaTime();
    }
    if (_nextUpdate <= 0.0f) {
        const Resolution mode = Screen::currentResolution();
        const double rate = _frames > 0 ? static_cast<double>(_time / static_cast<float>(_frames)) : 0.0;
        // The display's sizes and rate are not grouped ("1920 x 1080"); the measured rate is written as
        // the language writes a decimal ("59,94").
        _scratch = lang::Format(lang::Tr("FPS - %1$s / Resolution - %2$s x %3$s @ %4$sHz"),
                                {lang::Decimal(rate, 2), std::to_string(mode.width),
                                 std::to_string(mode.height), std::to_string(mode.refreshRate)});
        if (infoText != nullptr) {
            infoText->SetText(_scratch);
        }
        _time = 0.0f;
        _frames = 0;
        _nextUpdate = updateInterval;
    }
}

} // namespace bl::game
