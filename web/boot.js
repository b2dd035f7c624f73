// The page's first script, before the game's: the download sizes for the loading bar and the buttons of
// the page's own screens. A file of its own, so that the site works under a Content-Security-Policy that
// allows only its own origin. The page's script (page.js) registers the offline copy (web/sw.js) once
// the game has drawn its first frame and what follows it has arrived.
'use strict';
window.Bottleline = { wasmBytes: @BL_WASM_BYTES@, dataBytes: @BL_DATA_BYTES@ };
document.getElementById('back').addEventListener('click', function () { location.reload(); });
document.getElementById('retry').addEventListener('click', function () { location.reload(); });
