// The fixture's suite-wide state, and the two ways of running for every GradeBothWays test.
#include "grade_fixture.h"

namespace e2e {

nlohmann::json* Grade::machine_ = nullptr;
TempDir* Grade::cases_ = nullptr;
TempDir* Grade::tiny_ = nullptr;
bool Grade::namespaces_ = false;

INSTANTIATE_TEST_SUITE_P(Ways, GradeBothWays, testing::ValuesIn(modes),
                         [](const testing::TestParamInfo<Mode>& p) {
                           return std::string(p.param.options.empty() ? "Namespaces" : "ProcessGroups");
                         });

}  // namespace e2e
