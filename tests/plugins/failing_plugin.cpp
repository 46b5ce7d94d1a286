// A file-system plug-in for tests whose entry fails: it reports the failure and answers 1003
// with no file system, or, built with JUP_TEST_PLUGIN_THROWS, lets the exception escape as a
// faulty plug-in would.
#include <stdexcept>

#include "wyn_exception.h"
#include "wyn_log.h"
#include "wyn_plugin.h"

extern "C" __attribute__((visibility("default"))) int create_plugin(
    wyn::wyn_filesystem_plugin_arg* arg, std::shared_ptr<wyn::wyn_filesystem>&)
{
    wyn::wyn_log::instance_ptr() = arg->log;
#ifdef JUP_TEST_PLUGIN_THROWS
    throw std::runtime_error("test plugin escapes");
#else
    try {
        throw std::runtime_error("test plugin fails");
    } catch (const std::exception& e) {
        WYN_LOG(0) << "std::exception: " << e.what();
        return wyn::status_error_internal;
    }
#endif
}
