// Only with the sanitizers. LeakSanitizer reports what is still allocated when the program ends,
// and a report fails the exit status; these are allocations of the libraries the program uses, not
// its own, kept on purpose until the process ends.

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__lsan_default_suppressions()
{
    // The D-Bus library keeps a buffer of its connection to the session bus (the accessibility bus
    // and the desktop's settings come through it).
    return "leak:libdbus-1.so\n";
}
#endif
