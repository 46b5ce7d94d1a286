// The QApplication of a desktop test program, made once before the first test runs.
// Header only: the support library itself stays free of Qt.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include <QApplication>

namespace jup_test {

class qt_application_environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!QApplication::instance())
            app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[8] = "jup_ui";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

// Registers the environment; use as the initialiser of a namespace-scope constant.
inline ::testing::Environment* add_qt_application()
{
    return ::testing::AddGlobalTestEnvironment(new qt_application_environment);
}

}  // namespace jup_test
