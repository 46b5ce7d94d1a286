/*
 * Makes a header field's panel active once target and registry are set.
 */
#include "wyn_view_ctrl.h"

#include "wyn_faces.h"

namespace wyn {

void wyn_search_ctrl::on_activate_ctrl()
{
    if (target_ && registry_)
        registry_->processor.activate_view(target_);
}

}  // namespace wyn
