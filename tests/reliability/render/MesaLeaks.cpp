// These tests draw through Mesa's software GL, which keeps allocations LeakSanitizer cannot name until exit;
// they skip its exit check as the renderer's own tests do. The headless reliability tests keep it.
#include "../../engine/render/MesaLeaks.cpp"
