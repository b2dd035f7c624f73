// Mesa's software GL keeps a few kilobytes of its compiled shaders until the process exits, from frames
// LeakSanitizer cannot name or suppress; these tests therefore skip the leak check at exit. Every other
// test binary keeps it, and the game's own render code is free of GL in its headless tests.
extern "C" int __lsan_is_turned_off() { return 1; }
