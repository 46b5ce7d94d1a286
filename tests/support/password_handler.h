// An error handler that answers the need-password question: retry with `answer` as the
// password (property 300), or abort when it has none. Every question is recorded; any other
// question is answered abort as well.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "wyn_exception.h"

namespace jup_test {

class password_handler : public wyn::wyn_error_handler {
public:
    wyn::wyn_error_action process_error(const wyn::wyn_file_exception& e, unsigned allowed) override
    {
        wyn::wyn_properties properties;
        return process_error2(e, allowed, properties);
    }
    wyn::wyn_error_action process_error2(const wyn::wyn_file_exception& e, unsigned allowed,
                                         wyn::wyn_properties& properties) override
    {
        asked.push_back({e.get_status(), e.get_place(), e.get_path(), allowed});
        if (!answer || e.get_status() != wyn::status_need_password) return wyn::action_abort;
        properties[wyn::property_password] = *answer;
        return wyn::action_retry;
    }

    struct question {
        int status, place;
        std::string path;
        unsigned allowed;
    };
    std::optional<std::string> answer;
    std::vector<question> asked;
};

}  // namespace jup_test
