#pragma once
// The browser build's side of the page (emscripten): the loop driven by animation frames, the page's
// lifecycle (hidden, shown, closing), its persistent storage, the URL's query, the vibration motor and
// the screen shown once the game has ended. The page's own script (web/page.js) holds the other half:
// the IndexedDB mount, the loading bar, full screen and the landscape lock on the first tap, the "turn
// your device" cover. On the desktop every call is a harmless no-op and InBrowser() is false.
// Main thread only.

#include <functional>
#include <string>
#include <string_view>

namespace bl::platform {

class SdlPlatform;

namespace browser {

/// True in the browser build.
bool InBrowser();

/// Runs `frame` at every animation frame of the page, with the frame's timestamp in seconds, until it
/// returns false. Returns at once: the page's event loop carries on, and whatever `frame` uses must
/// outlive the loop (allocate it, do not keep it on the caller's stack).
void RunAnimationFrames(std::function<bool(double nowSeconds)> frame);

/// Hooks the page's lifecycle to the platform: hidden or closing → background (and a flush of the
/// persistent storage after the game has saved), shown → foreground; a page held upright, where the
/// game cannot be played, counts as background too (see SetCoveredForPortrait). Also installs the
/// vibration backend where the browser has one, has every durable save copied to IndexedDB, and keeps
/// the platform's safe area to the page's CSS insets, env(safe-area-inset-left/right), as page.js
/// measures them (at start and at every change). A lost WebGL context is asked back, and the platform
/// told of its loss and return (SetContextLost).
void Install(SdlPlatform& platform);

/// Copies the data folders to the page's persistent storage now (asynchronous; a copy already under
/// way is followed by one more).
void Persist();
/// The same when the page is being hidden or closed: a copy is started at once even while another is
/// under way, since there may be no later chance.
void PersistNow();

/// The player has progress worth keeping: asks the browser, once a page, to keep the saved data even
/// when it runs short of space (navigator.storage.persist()). The browser may refuse; nothing changes then.
void AskToKeepData();

/// Prints lines (separated by newlines, none at the end) to the page's console as one message, as the
/// game's standard output would print each, as soon as the running task's script has returned (the
/// lines printed keep their order).
void PrintLines(std::string_view text);

/// The value of `name` in the page's URL query (`?trace=1&sample=0.1`), or "" when absent.
std::string QueryParameter(std::string_view name);

/// The page's origin ("https://games.example.org") when it was loaded over http or https; "" otherwise
/// (a file, or not in a browser).
std::string PageOrigin();

/// The page's URL fragment ("#replay=…"), or "" when it has none; up to 2 MiB.
std::string PageFragment();
/// Takes the fragment off the page's URL, without reloading it.
void ClearPageFragment();
/// The page's address without its query and fragment ("https://games.example.org/play/").
std::string PageAddress();
/// Puts `text` on the clipboard (asynchronous; the browser may refuse, and nothing is said then).
void CopyToClipboard(const std::string& text);

/// True when the player's browser asks for reduced motion (prefers-reduced-motion: reduce).
bool PrefersReducedMotion();

/// True while the page is held upright (taller than wide), under its "turn your device" cover.
bool PageIsPortrait();

/// A page cannot close itself: once the game has quit it shows the page's closing screen.
void ShowClosedScreen();

/// Seconds since the page started, on the page's high-resolution clock.
double NowSeconds();

} // namespace browser
} // namespace bl::platform
