# Results of SDL2_ttf's configure checks under emscripten, written by scripts/web-deps --write-caches.
set(LIBC_IS_GLIBC "" CACHE INTERNAL "")
