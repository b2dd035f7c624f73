// The page's half of the browser build, run inside the game's script before it starts (--pre-js): the
// player's data in IndexedDB, the loading bar, full screen and the landscape lock on the first tap, the
// closing screen. The game's half is src/engine/platform/BrowserPage.cpp.
(function () {
  'use strict';

  var page = (window.Bottleline = window.Bottleline || {});
  var canvas = document.getElementById('canvas');
  Module['canvas'] = canvas;

  // The game's log lines are not errors; the console's errors are left to real faults.
  Module['print'] = function (line) { console.log(line); };
  Module['printErr'] = function (line) { console.warn(line); };

  // The steps to the first frame on the page's timeline (performance.getEntriesByType('mark')), for the
  // browser test's figures.
  function mark(step) {
    if (performance.mark) performance.mark('bottleline:' + step);
  }

  // Loading: the WebAssembly module and the asset package, each with its share of the bar.
  var received = { wasm: 0, data: 0 };
  var expected = { wasm: page.wasmBytes || 1, data: page.dataBytes || 1 };
  function showProgress() {
    var done = Math.min(received.wasm, expected.wasm) + Math.min(received.data, expected.data);
    var share = done / (expected.wasm + expected.data);
    var bar = document.getElementById('progress');
    if (bar) bar.style.width = Math.round(Math.min(1, share) * 100) + '%';
  }
  Module['setStatus'] = function (text) {
    var m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
    if (m) {
      received.data = Number(m[1]);
      if (Number(m[2]) > 0) expected.data = Math.max(expected.data, Number(m[2]));
      showProgress();
    }
  };
  // The game's audio output is an AudioContext, which takes the browser a while to make (150 ms here):
  // made while the WebAssembly module downloads, when the page has nothing else to do, rather than in
  // the game's start, ahead of its first frame. SDL takes the one it finds. It stays suspended until
  // the player's first tap either way (wakeAudio below).
  function makeAudioContext() {
    var sdl = (Module['SDL2'] = Module['SDL2'] || {});
    if (sdl.audioContext) return;
    var Context = window.AudioContext || window.webkitAudioContext;
    try {
      if (Context) sdl.audioContext = new Context();
    } catch (error) { /* SDL tries again when the game opens its audio, and says so if it cannot. */ }
  }
  // The module is compiled while it downloads (instantiateStreaming, where the browser has it), its bytes
  // counted on the way for the loading bar.
  Module['instantiateWasm'] = function (imports, receive) {
    fetch('bottleline.wasm', { credentials: 'same-origin' })
      .then(function (response) {
        if (!response.ok) throw new Error('bottleline.wasm: ' + response.status);
        makeAudioContext();
        var reader = response.body.getReader();
        var counted = new ReadableStream({
          pull: function (controller) {
            return reader.read().then(function (step) {
              if (step.done) {
                mark('wasm-fetched');
                controller.close();
                return;
              }
              received.wasm += step.value.length;
              showProgress();
              controller.enqueue(step.value);
            });
          },
          cancel: function (reason) { return reader.cancel(reason); },
        });
        // Its own type, whatever the host says: streaming compilation asks for application/wasm.
        var wasm = new Response(counted, { headers: { 'Content-Type': 'application/wasm' } });
        if (WebAssembly.instantiateStreaming) return WebAssembly.instantiateStreaming(wasm, imports);
        return wasm.arrayBuffer().then(function (bytes) { return WebAssembly.instantiate(bytes, imports); });
      })
      .then(function (result) { receive(result.instance, result.module); })
      .catch(function (error) { page.fail('failedLoad', error.message); });
    return {};
  };
  Module['onRuntimeInitialized'] = function () {
    mark('runtime-ready');
    received.wasm = expected.wasm;
    received.data = expected.data;
    showProgress();
  };
  Module['onAbort'] = function (what) { page.fail('failedStopped', String(what)); };

  // The player's data folder lives in IndexedDB: read before the game starts, written after every save.
  var persisting = false;
  var persistAgain = false;
  var mounted = false;
  Module['preRun'] = Module['preRun'] || [];
  Module['preRun'].push(function () {
    FS.mkdir('/data');
    FS.mount(IDBFS, {}, '/data');
    addRunDependency('bottleline-data');
    FS.syncfs(true, function (error) {
      if (error) console.warn('Bottleline: the saved data could not be read from IndexedDB: ' + error);
      mounted = true;
      removeRunDependency('bottleline-data');
    });
  });
  // `now`: the page is going away, so a copy already under way may not be followed by another: start
  // one at once.
  Module['blPersist'] = function (now) {
    if (!mounted) return;
    if (persisting && !now) { persistAgain = true; return; }
    persisting = true;
    FS.syncfs(false, function (error) {
      persisting = false;
      if (error) console.warn('Bottleline: the data could not be written to IndexedDB: ' + error);
      if (persistAgain) { persistAgain = false; Module['blPersist'](); }
    });
  };

  // The loading screen goes with the game's first frame (app/web/WebMain.cpp), which calls this. What the
  // first frame need not wait for comes after it (the game waits where it needs them): the clips (the
  // game paints its sprites and synthesises the menu music meanwhile), then the offline copy of the site.
  Module['blFirstFrame'] = function() {
      firstFrameShown = true;
      linkManifest();
      loadLatePackage().then(registerOfflineCopy);
  };

  // The clips, packed by emscripten's file packager (bottleline-assets.js/.data): the page fetches the
  // data, the packer's script puts it into the asset folder, and the game hears of it.
  function loadLatePackage() {
      return fetch('bottleline-assets.data', {credentials : 'same-origin'})
          .then(function(response) {
              if (!response.ok)
                  throw new Error('bottleline-assets.data: ' + response.status);
              return response.arrayBuffer();
          })
          .then(function(bytes) {
              return new Promise(function(resolve, reject) {
                  Module['getPreloadedPackage'] = function() { return bytes; };
                  var script = document.createElement('script');
                  script.src = 'bottleline-assets.js';
                  script.onload = resolve;
                  script.onerror = function() { reject(new Error('bottleline-assets.js: not loaded')); };
                  document.body.appendChild(script);
              });
          })
          .then(function() { Module.ccall('bl_page_assets_arrived', null, [], []); })
          .catch(function(
              error) { page.fail('failedSounds', error.message); });
  }

  // The service worker keeps every file of the site for playing offline (web/sw.js); it fetches them all,
  // so it starts once the page has what it needs.
  function registerOfflineCopy() {
    if (!('serviceWorker' in navigator) || location.protocol === 'file:') return;
    navigator.serviceWorker.register('sw.js').catch(function (error) {
      console.warn('Bottleline: no offline copy (' + error.message + ')');
    });
  }

  // A page cannot close itself: the game has ended, the tab can be closed.
  Module['blShowClosed'] = function () {
    canvas.hidden = true;
    document.getElementById('closed').hidden = false;
  };
  // The page's own failures, in the page's language (lang/CODE/page.json's texts under the same keys); %s
  // is what went wrong, as the browser says it.
  var failures = {
    failedLoad: 'The game could not be loaded (%s).',
    failedStopped: 'The game stopped (%s).',
    failedSounds: 'The game could not load its sounds (%s).',
  };
  var shownTexts = null;
  var failure = null;
  function showFailure() {
    var text = (shownTexts && shownTexts[failure.key]) || failures[failure.key];
    document.getElementById('failed').querySelector('p').textContent = text.replace('%s', failure.detail);
  }
  page.fail = function (key, detail) {
    failure = { key: key, detail: detail };
    document.getElementById('loading').hidden = true;
    showFailure();
    document.getElementById('failed').hidden = false;
  };

  // The page's language: the game's choice as the page last heard it, else the browser's first that the
  // game speaks (as the game chooses, src/engine/core/Language.cpp). Its lang/CODE/page.json holds the
  // page's own texts and the files the game needs for it (its catalogue and fonts), fetched only then.
  var language = 'en';
  var english = {};
  var pages = {};
  function preferred() {
    try {
      var kept = localStorage.getItem('bottleline-language');
      if (kept) return kept;
    } catch (error) { /* No storage: the browser's choice. */ }
    var codes = ['de', 'fr', 'es', 'it', 'ru', 'pl', 'tr', 'ja', 'ko'];
    var tags = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || ''];
    for (var i = 0; i < tags.length; i++) {
      var tag = String(tags[i]).toLowerCase().replace(/_/g, '-');
      var code = tag.split('-')[0];
      if (code === 'pt') return 'pt_BR';
      if (code === 'zh') {
        if (/-(hant|tw|hk|mo)(-|$)/.test(tag)) continue;
        return 'zh_CN';
      }
      if (code === 'en' || codes.indexOf(code) >= 0) return code;
    }
    return 'en';
  }
  function pageOf(code) {
    if (!pages[code]) {
      pages[code] = fetch('lang/' + code + '/page.json', { credentials: 'same-origin' }).then(function (response) {
        if (!response.ok) throw new Error('lang/' + code + '/page.json: ' + response.status);
        return response.json();
      });
      pages[code].catch(function () { delete pages[code]; });
    }
    return pages[code];
  }
  function showTexts(code, texts) {
    shownTexts = texts;
    if (failure) showFailure();
    document.querySelectorAll('[data-text]').forEach(function (element) {
      var key = element.getAttribute('data-text');
      if (!(key in english)) english[key] = element.textContent;
      element.textContent = (texts && texts[key]) || english[key];
    });
    document.documentElement.lang = code.replace('_', '-');
    manifestFile = code === 'en' ? 'manifest.webmanifest' : 'lang/' + code + '/manifest.webmanifest';
    linkManifest();
  }
  // The manifest of the page's language, and the page's icon, linked once the game has drawn its first
  // frame: the browser fetches the manifest and its icons as soon as the link is there. The link is set
  // again only when the language changes it (setting it at all has the browser fetch them again).
  var firstFrameShown = false;
  var manifestFile = 'manifest.webmanifest';
  function linkManifest() {
    if (!firstFrameShown) return;
    var manifest = document.querySelector('link[rel="manifest"]');
    if (!manifest) {
      var icon = document.createElement('link');
      icon.rel = 'icon';
      icon.type = 'image/png';
      icon.setAttribute('sizes', '192x192');
      icon.href = 'icons/icon-192.png';
      document.head.appendChild(icon);
      manifest = document.createElement('link');
      manifest.rel = 'manifest';
      document.head.appendChild(manifest);
    }
    if (manifest.getAttribute('href') !== manifestFile) manifest.setAttribute('href', manifestFile);
  }
  function useLanguage(code) {
    language = code;
    if (code === 'en') { showTexts(code, null); return; }
    pageOf(code)
      .then(function (texts) { if (language === code) showTexts(code, texts.texts); })
      .catch(function (error) { console.warn('Bottleline: ' + error.message + '; the page stays in English'); });
  }
  useLanguage(preferred());
  Module['blLanguageChanged'] = function (code) {
    try { localStorage.setItem('bottleline-language', code); } catch (error) { /* Kept by the game only. */ }
    if (code !== language) useLanguage(code);
  };
  // The game asks for a language's files: into the asset folder, then the game hears they are there.
  Module['blFetchLanguage'] = function (code) {
    var folder = '/assets/lang/' + code;
    pageOf(code)
      .then(function (texts) {
        return Promise.all(texts.files.map(function (file) {
          return fetch('lang/' + code + '/' + file, { credentials: 'same-origin' }).then(function (response) {
            if (!response.ok) throw new Error('lang/' + code + '/' + file + ': ' + response.status);
            return response.arrayBuffer();
          }).then(function (bytes) { return { file: file, bytes: new Uint8Array(bytes) }; });
        }));
      })
      .then(function (files) {
        files.forEach(function (f) {
          var path = folder + '/' + f.file;
          FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
          FS.writeFile(path, f.bytes);
        });
        Module.ccall('bl_page_language_ready', null, ['string', 'number'], [code, 1]);
      })
      .catch(function (error) {
        console.warn('Bottleline: ' + error.message);
        Module.ccall('bl_page_language_ready', null, ['string', 'number'], [code, 0]);
      });
  };

  // Full screen and the landscape lock where the browser allows, asked for at a tap (a gesture is needed).
  function goFullScreen(event) {
    if (event.pointerType !== 'touch' || document.fullscreenElement) return;
    var root = document.documentElement;
    if (!root.requestFullscreen) return;
    root.requestFullscreen({ navigationUI: 'hide' })
      .then(function () {
        if (screen.orientation && screen.orientation.lock) return screen.orientation.lock('landscape');
      })
      .catch(function () { /* Not allowed here: the page plays as it is. */ });
  }
  window.addEventListener('pointerup', goFullScreen);

  // Held upright, the page covers the game with "turn your device" (page.css) and the game pauses (its
  // frames ask the same query, BrowserPage.cpp). Meanwhile the game's window keeps its size and the canvas
  // its drawing buffer: the page's resizes are not passed on to the game, whose window would otherwise
  // follow the page upright and back, and the browser reallocate the buffer for each shape (a hundred
  // milliseconds and more a time on a phone). The resize that comes with turning the page back is passed
  // on: the game follows the page as it is then. Registered before the game's own listener (SDL's, at its
  // start), so that it can stop it.
  var upright = window.matchMedia ? window.matchMedia('(orientation: portrait)') : null;
  window.addEventListener('resize', function (event) {
    if (upright && upright.matches) event.stopImmediatePropagation();
  }, true);

  // The canvas's size, followed. The game lays itself out again whenever its window changes size, which
  // it hears of through the window's resize event; the canvas can change size without one (the page's
  // own layout, a device pixel ratio of another screen), so a change the game has not taken up yet is
  // told as one. The sizes compared are those the game gives the canvas: CSS size × ratio, truncated.
  function followCanvas() {
    if (upright && upright.matches) return;
    var rect = canvas.getBoundingClientRect();
    var ratio = window.devicePixelRatio || 1;
    if (rect.width > 0 && rect.height > 0 &&
        (canvas.width !== Math.floor(rect.width * ratio) || canvas.height !== Math.floor(rect.height * ratio))) {
      window.dispatchEvent(new Event('resize'));
    }
  }
  if (window.ResizeObserver) new ResizeObserver(followCanvas).observe(canvas);

  // The safe area: the page's insets left and right (a notch, rounded corners), env(safe-area-inset-*)
  // read through two probes of index.html, handed to the game (BrowserPage) at its start and whenever
  // they change: the probes' widths follow the insets, and a turn or a resize measures them again.
  var safeArea = { left: 0, right: 0 };
  function tellSafeArea() {
    if (Module['calledRun'] && Module['_bl_page_safe_area']) Module['_bl_page_safe_area'](safeArea.left, safeArea.right);
  }
  function measureSafeArea() {
    var left = document.getElementById('safe-left'), right = document.getElementById('safe-right');
    if (!left || !right) return;
    var inset = {
      left: parseFloat(getComputedStyle(left).width) || 0,
      right: parseFloat(getComputedStyle(right).width) || 0,
    };
    if (inset.left === safeArea.left && inset.right === safeArea.right) return;
    safeArea = inset;
    tellSafeArea();
  }
  Module['blTellSafeArea'] = function () { measureSafeArea(); tellSafeArea(); };
  if (window.ResizeObserver) {
    var probes = new ResizeObserver(measureSafeArea);
    ['safe-left', 'safe-right'].forEach(function (id) {
      var probe = document.getElementById(id);
      if (probe) probes.observe(probe);
    });
  }
  window.addEventListener('resize', measureSafeArea);
  window.addEventListener('orientationchange', measureSafeArea);

  // Sound: a browser starts the game's AudioContext suspended until the player does something, and only
  // some events count (a touch's end, a click, a key; not a touch's start, where the library's own resume
  // is tried), so every one of them resumes it, inside its handler, for as long as it is not running (a
  // phone call or the lock screen can suspend it again). Safari of old also wants a sound started
  // within the gesture: a moment of silence.
  function wakeAudio() {
    var context = Module['SDL2'] && Module['SDL2'].audioContext;
    if (!context || context.state === 'running' || context.state === 'closed') return;
    try {
      var silence = context.createBufferSource();
      silence.buffer = context.createBuffer(1, 1, context.sampleRate);
      silence.connect(context.destination);
      silence.start(0);
    } catch (error) { /* No sound to start here: the resume below is what matters. */ }
    context.resume().catch(function () { /* Not allowed yet: the next gesture tries again. */ });
  }
  ['touchend', 'pointerup', 'mouseup', 'click', 'keydown'].forEach(function (type) {
    window.addEventListener(type, wakeAudio, true);
  });

  // Once the player has a result to keep, the browser is asked (once) not to clear the saved data when
  // it runs short of space; it may say no, and the data is kept as before.
  var keepAsked = false;
  Module['blKeepData'] = function () {
    if (keepAsked || !navigator.storage || !navigator.storage.persist) return;
    keepAsked = true;
    navigator.storage.persisted()
      .then(function (kept) { return kept || navigator.storage.persist(); })
      .catch(function (error) { console.warn('Bottleline: persistent storage not granted (' + error + ')'); });
  };

  // The engine's touch handlers ask every touch not to scroll; a touch the browser has already made
  // uncancellable cannot be, and saying so anyway only fills the console with warnings.
  var preventDefault = Event.prototype.preventDefault;
  Event.prototype.preventDefault = function () {
    if (this.cancelable) preventDefault.call(this);
  };

  // No scrolling, zooming, pinching, long-press menus or text selection: the page is the game.
  function block(event) { event.preventDefault(); }
  document.addEventListener('contextmenu', block);
  document.addEventListener('gesturestart', block);
  document.addEventListener('dblclick', block);
  document.addEventListener('touchmove', block, { passive: false });
  document.addEventListener('selectstart', block);
})();
