// Fixtures of the viewer tests: the test registry with the real local file system and an
// in-memory one ("mem"), the viewer entered, files made with the shell's tools, and
// renderings opened and enumerated.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/posix/wyn_posix_filesystem.h"
#include "support/fake_services.h"
#include "support/mem_filesystem.h"
#include "support/test_support.h"
#include "viewer/core/wyn_viewer.h"
#include "viewer/core/wyn_viewer_data_source.h"
#include "viewer/core/wyn_viewer_render.h"

namespace jup_test {

class viewer_test : public ::testing::Test {
protected:
    viewer_test()
    {
        reg.filesystem_man.add_filesystem(mem);
        wyn::wyn_bundle_plugin_arg arg{&reg.registry, wyn::wyn_log::instance_ptr()};
        std::shared_ptr<wyn::wyn_viewer_plugin> out;
        create_viewer_plugin(&arg, out);
        plugin = out;
        test_log().clear();
    }

    // Runs `command` with sh in the temporary folder; fails the test when it fails.
    void sh(const std::string& command)
    {
        const std::string line = "cd '" + dir.path() + "' && " + command;
        ASSERT_EQ(std::system(line.c_str()), 0) << command;
    }
    std::string path(const std::string& name) const { return dir / name; }

    // The file opened with `options`, its enumeration done.
    std::shared_ptr<wyn::viewer::wyn_viewer_render> open(
        const std::string& file, const wyn::viewer::wyn_render_options& options = {})
    {
        auto source = std::make_shared<wyn::viewer::wyn_viewer_data_source>();
        if (!source->construct_render(file, options)) return nullptr;
        auto render = source->render();
        render->start_enum(nullptr);
        wait_ready(*render);
        return render;
    }
    static wyn::viewer::wyn_render_options text_options(
        wyn::viewer::wyn_encoding_type_t encoding = wyn::viewer::encoding_auto)
    {
        wyn::viewer::wyn_render_options options;
        options.set_render_type(wyn::viewer::render_type_text);
        auto text = options.text_options();
        text.set_decoder_type(encoding);
        options.set_text_options(text);
        return options;
    }
    static void wait_ready(const wyn::viewer::wyn_viewer_render& render)
    {
        for (int i = 0; i < 60000 && !render.is_enum_done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(render.is_enum_done());
    }
    // The texts of `column` in every row.
    static std::vector<std::wstring> cells(const wyn::viewer::wyn_viewer_render& render,
                                           std::int32_t column = 1)
    {
        std::vector<std::wstring> out;
        std::wstring text;
        for (std::int64_t row = 0; row < render.get_row_count(); ++row) {
            render.get_text(row, column, text);
            out.push_back(text);
        }
        return out;
    }

    temp_dir dir;
    std::shared_ptr<mem_filesystem> mem = std::make_shared<mem_filesystem>("mem");
    test_registry reg{std::make_shared<wyn::posix::wyn_posix_filesystem>()};
    std::shared_ptr<wyn::wyn_viewer_plugin> plugin;
};

}  // namespace jup_test
