// The column formatter manager.
#pragma once

#include "wyn_faces.h"

namespace wyn {

class wyn_formatter_man : public wyn_formatter_man_face {};

}  // namespace wyn
