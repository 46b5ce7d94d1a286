// A library that the test of libraries opened on first use calls into.
extern "C" __attribute__((visibility("default"))) int jup_test_library_twice(int value)
{
    return 2 * value;
}
