// User preferences kept in the user options.
#pragma once

#include "wyn_faces.h"

namespace wyn {

class wyn_preferences : public wyn_preferences_face {
public:
    explicit wyn_preferences(wyn_options_face& options) : options_(options) {}
    bool init() override;
    bool get_show_hidden_files() const override { return show_hidden_files_; }
    void set_show_hidden_files(bool show) override;

private:
    bool show_hidden_files_ = false;
    wyn_options_face& options_;
};

}  // namespace wyn
