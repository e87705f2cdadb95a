// The managers' and file actions' tests again, each run going through a task process.
#include "TaskProcessRunnerSetup.h"

#include <gtest/gtest.h>

namespace {
class TaskProcessRunnerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { installTaskProcessRunner(); }
    void TearDown() override { QOFileOperationRuns::setRunner(nullptr); }
};
const auto *const kEnvironment = ::testing::AddGlobalTestEnvironment(new TaskProcessRunnerEnvironment);
} // namespace
