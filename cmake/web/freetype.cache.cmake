# Results of freetype's configure checks under emscripten, written by scripts/web-deps --write-caches.
set(HAVE_FCNTL_H "1" CACHE INTERNAL "")
set(HAVE_UNISTD_H "1" CACHE INTERNAL "")
