// The game's own emscripten functions in place of the library's (--js-library, linked after it).
//
// emscripten_set_canvas_element_size: SDL calls it at every resize event of the page, whether the
// canvas's size changed or not, and the library assigns its width and its height each time. Every
// assignment, even of the same value, has the browser reallocate the WebGL drawing buffer (a phone's
// is ten megabytes: a hundred milliseconds and more under software GL). Here a dimension is assigned
// only when it changes. (While the page is held upright, SDL does not hear of its resizes at all:
// web/page.js.)
mergeInto(LibraryManager.library, {
  emscripten_set_canvas_element_size__deps: ['$findCanvasEventTarget'],
  emscripten_set_canvas_element_size__sig: 'iiii',
  emscripten_set_canvas_element_size: function (target, width, height) {
    var canvas = findCanvasEventTarget(target);
    if (!canvas) return {{{ cDefine('EMSCRIPTEN_RESULT_UNKNOWN_TARGET') }}};
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    return {{{ cDefine('EMSCRIPTEN_RESULT_SUCCESS') }}};
  },
});
