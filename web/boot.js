// The page's first script, before the game's: the download sizes for the loading bar and the buttons of
// the page's own screens. A file of its own, so that the site works under a Content-Security-Policy that
// allows only its own origin. The page's script (page.js) registers the offline copy (web/sw.js) once
// the game has drawn its first frame and what follows it has arrived.
'use strict';
window.Bottleline = { wasmBytes: @BL_WASM_BYTES@, dataBytes: @BL_DATA_BYTES@ };
document.getElementById('back').addEventListener('click', function () { location.reload(); });
document.getElementById('retry').addEventListener('click', function () { location.reload(); });

// The game's script (preloaded by index.html) runs once the loading screen has been painted: run
// earlier, its start would keep the page's main thread from painting anything until it is done. The
// callback of the first animation frame runs just before that frame is painted, a task it posts just
// after; a page that gets no animation frames (hidden) starts the game a little later all the same.
(function () {
  var started = false;
  function start() {
    if (started) return;
    started = true;
    var script = document.createElement('script');
    script.src = 'bottleline.js';
    document.body.appendChild(script);
  }
  requestAnimationFrame(function () { setTimeout(start, 0); });
  setTimeout(start, 1000);
})();
