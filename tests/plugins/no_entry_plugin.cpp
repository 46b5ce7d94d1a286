// A library for tests that is not a file-system plug-in: it lacks the entry function.
extern "C" __attribute__((visibility("default"))) int jup_test_not_a_plugin()
{
    return 0;
}
