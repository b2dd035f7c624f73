// The page's first script, before the game's: the download sizes for the loading bar, the buttons of the
// page's own screens and the service worker. A file of its own, so that the site works under a
// Content-Security-Policy that allows only its own origin.
'use strict';
window.Bottleline = { wasmBytes: @BL_WASM_BYTES@, dataBytes: @BL_DATA_BYTES@ };
document.getElementById('back').addEventListener('click', function () { location.reload(); });
document.getElementById('retry').addEventListener('click', function () { location.reload(); });
if ('serviceWorker' in navigator && location.protocol !== 'file:') {
  window.addEventListener('load', function () {
    navigator.serviceWorker.register('sw.js').catch(function (error) {
      console.warn('Bottleline: no offline copy (' + error.message + ')');
    });
  });
}
