// Every test gets a state and settings folder of its own ($XDG_STATE_HOME, $XDG_CONFIG_HOME),
// removed when it ends, so that the window's recovery copy never lands in the machine's home folder
// and no test starts with a message another test left behind. A test that looks at the copy sets
// its own folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

class IsolatedState : public testing::EmptyTestEventListener {
  public:
    void OnTestStart(const testing::TestInfo&) override {
        char folder[] = "/tmp/quelm-test-state-XXXXXX";
        if (!mkdtemp(folder)) return;
        folder_ = folder;
        setenv("XDG_STATE_HOME", folder, 1);
        // Nor does the machine's settings file (quelm.conf) reach a test: none is there.
        setenv("XDG_CONFIG_HOME", folder, 1);
    }
    void OnTestEnd(const testing::TestInfo&) override {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
        folder_.clear();
    }

  private:
    std::string folder_;
};

// Registered before main runs the tests; the listener list owns it.
const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new IsolatedState);
    return true;
}();

}  // namespace
