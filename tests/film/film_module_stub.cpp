// Stand-ins for a broken film encoder module, for the tests: a shared
// library without the encoders' entry, and one that needs a library which
// is not there (built with FILM_TEST_NEEDS_GONE).
#ifdef FILM_TEST_GONE
extern "C" int film_test_gone() { return 1; }
#elif defined(FILM_TEST_NEEDS_GONE)
extern "C" int film_test_gone();
extern "C" int film_test_uses_gone() { return film_test_gone(); }
#else
extern "C" int film_test_no_entry() { return 0; }
#endif
