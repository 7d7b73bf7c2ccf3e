// The folder where the programs keep what outlives a run: $XDG_STATE_HOME/quelm, by default
// ~/.local/state/quelm.
#pragma once

#include <string>

namespace io {

// The folder's path, or "" when neither XDG_STATE_HOME nor HOME names an absolute folder.
std::string state_folder();

// Makes `path` and the folders above it that are missing, each mode 0700 (what is kept there
// may be private). False when it cannot be made or is no folder.
bool make_private_folders(const std::string& path);

// Makes the folder `sub` inside the state folder (mode 0700 where made) and returns its path;
// "" when there is no state folder or it cannot be made.
std::string state_subfolder(const std::string& sub);

}  // namespace io
