// These tests open GL contexts through Mesa's software GL, which keeps a few kilobytes of its compiled
// shaders until the process exits, from frames LeakSanitizer cannot name or suppress; so they skip the leak
// check at exit, as the render tests do.
extern "C" int __lsan_is_turned_off() { return 1; }
