// The error handler of the tests: records every question and answers from a queue.
#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "wyn_exception.h"

namespace jup_test {

struct offered_question {
    wyn::wyn_status status;
    wyn::wyn_error_place place;
    std::string path;
    unsigned allowed;
    std::string text;
};

// Answers each question with the next queued answer; with the queue empty it answers
// `otherwise` (abort unless set: the file system then throws).
class recording_handler : public wyn::wyn_error_handler {
public:
    recording_handler() = default;
    recording_handler(std::initializer_list<wyn::wyn_error_action> answers) : answers(answers) {}

    wyn::wyn_error_action process_error(const wyn::wyn_file_exception& e, unsigned allowed) override
    {
        questions.push_back({e.get_status(), e.get_place(), e.get_path(), allowed, e.what()});
        if (answers.empty()) return otherwise;
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    }

    // The status, or the place, of every question in turn.
    std::vector<wyn::wyn_status> statuses() const
    {
        std::vector<wyn::wyn_status> out;
        for (const auto& q : questions) out.push_back(q.status);
        return out;
    }
    std::vector<wyn::wyn_error_place> places() const
    {
        std::vector<wyn::wyn_error_place> out;
        for (const auto& q : questions) out.push_back(q.place);
        return out;
    }

    std::deque<wyn::wyn_error_action> answers;
    wyn::wyn_error_action otherwise = wyn::action_abort;
    std::vector<offered_question> questions;
};

}  // namespace jup_test
