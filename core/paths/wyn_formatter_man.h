// The column formatter manager.
#pragma once

#include <list>
#include <memory>

#include "wyn_faces.h"

namespace wyn {

// Creates the seven formatters once and hands them out by attribute. Main thread.
class wyn_formatter_man : public wyn_formatter_man_face {
public:
    wyn_formatter_man();
    wyn_formatter* get_formatter(wyn_attribute attribute) override;

private:
    std::list<std::shared_ptr<wyn_formatter>> formatters_;
};

}  // namespace wyn
