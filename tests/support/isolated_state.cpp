// Every test process gets a state folder of its own ($XDG_STATE_HOME), removed at its end, so
// that the window's recovery copy never lands in the machine's home folder and no test starts
// with a message another test left behind. A test that looks at the copy sets its own folder.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

class IsolatedState {
  public:
    IsolatedState() {
        char folder[] = "/tmp/quelm-test-state-XXXXXX";
        if (!mkdtemp(folder)) return;
        folder_ = folder;
        setenv("XDG_STATE_HOME", folder, 1);
    }
    ~IsolatedState() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

  private:
    std::string folder_;
};

const IsolatedState isolated_state;

}  // namespace
