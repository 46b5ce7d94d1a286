// Drives file commands as the processor does: a context over two folders, invoke on this
// (the main) thread, then the idle routine until the worker has finished.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/commands/wyn_command.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "support/fake_services.h"
#include "support/mem_filesystem.h"
#include "support/test_support.h"

namespace jup_test {

class command_runner {
public:
    command_runner()
    {
        zip->root_extension = ".tst";
        reg.filesystem_man.add_filesystem(local);
        reg.filesystem_man.add_filesystem(mem);
        reg.filesystem_man.add_filesystem(zip);
        reg.registry.subscribe_files_changed(
            [this](wyn::wyn_notify_ptr info) { notices.push_back(info); });
    }

    // A context whose active panel shows `current` (on `fs`, the local one by default) with
    // `names` selected, and whose other panel shows `target`.
    std::shared_ptr<wyn::command::wyn_command_context> context(
        const std::string& current, const std::vector<std::string>& names,
        const std::string& target, std::shared_ptr<wyn::wyn_filesystem> fs = nullptr)
    {
        if (!fs) fs = local;
        auto made = std::make_shared<wyn::command::wyn_command_context>();
        made->current_directory = current;
        made->target_directory = target;
        made->source_filesystem = fs;
        made->view_id = 3;
        for (const auto& name : names) {
            auto file = fs->create_file_by_path(current + "/" + name, wyn::throw_error_handler);
            if (file) made->files.push_back(file);
        }
        return made;
    }

    // Invokes and waits; false when the worker did not finish in time.
    bool run(const std::shared_ptr<wyn::command::wyn_command>& command)
    {
        command->invoke();
        const bool finished = pump_until(reg, [&] { return !command->is_running(); });
        reg.traverse_queue.process_idle();
        return finished;
    }

    // The statuses of the questions asked so far, in order.
    std::vector<wyn::wyn_status> asked() const
    {
        std::vector<wyn::wyn_status> out;
        std::lock_guard lock(reg.dialogs.mutex);
        for (const auto& question : reg.dialogs.questions)
            out.push_back(question->exception.get_status());
        return out;
    }
    void answer(std::initializer_list<wyn::wyn_error_action> answers)
    {
        std::lock_guard lock(reg.dialogs.mutex);
        for (auto a : answers) reg.dialogs.answers.push_back(a);
    }

    test_registry reg;
    temp_dir dir;
    std::shared_ptr<wyn::posix::wyn_posix_filesystem> local =
        std::make_shared<wyn::posix::wyn_posix_filesystem>();
    std::shared_ptr<mem_filesystem> mem = std::make_shared<mem_filesystem>("mem");
    std::shared_ptr<mem_filesystem> zip = std::make_shared<mem_filesystem>("zip");
    std::vector<wyn::wyn_notify_ptr> notices;
};

}  // namespace jup_test
