// The one wrapper for Qt slots and handlers that call the core: what the core throws is
// reported as the top-level handlers do (a wyn_exception shown and logged, anything else
// logged) and never leaves the handler.
#pragma once

#include <exception>

#include "wyn_exception.h"

template <class Call>
bool jup_guarded(Call&& call)
{
    try {
        call();
        return true;
    } catch (const wyn::wyn_exception& e) {
        wyn::process_wyn_exception(e, true);
    } catch (const std::exception& e) {
        wyn::process_std_exception(e);
    }
    return false;
}
