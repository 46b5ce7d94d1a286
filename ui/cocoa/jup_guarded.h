// The one wrapper for Qt handlers that call the core: nothing the core throws leaves them.
#pragma once

#include <exception>

#include "wyn_exception.h"

// Runs `call`; a wyn::wyn_exception is reported (shown when `show`) and logged, any other
// standard exception is logged. True when `call` returned normally.
template <class Call>
bool jup_guarded(Call&& call, bool show = true)
{
    try {
        call();
        return true;
    } catch (const wyn::wyn_exception& e) {
        wyn::process_wyn_exception(e, show);
    } catch (const std::exception& e) {
        wyn::process_std_exception(e);
    }
    return false;
}
