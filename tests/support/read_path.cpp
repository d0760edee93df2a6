// Turns file views off for the whole test process when the environment
// asks for the buffered path (see read_path.h), before any test runs.
#include "support/read_path.h"

#include <cstdlib>
#include <string_view>

namespace cnm::test {
namespace {

class ReadPathEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* setting = std::getenv(CNM_FILE_VIEWS_VARIABLE);
    std::string_view path = setting ? setting : "on";
    if (path == "off") allowFileViews(false);
    else if (path != "on") ADD_FAILURE() << CNM_FILE_VIEWS_VARIABLE "=" << path << ": not on or off";
  }
};

// Registered while the program starts; gtest sets it up before the first test.
[[maybe_unused]] ::testing::Environment* const g_readPath =
    ::testing::AddGlobalTestEnvironment(new ReadPathEnvironment);

}  // namespace
}  // namespace cnm::test
