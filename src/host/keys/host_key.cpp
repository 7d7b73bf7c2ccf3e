/*
 * Picks the host's command for a key by its modifiers; a combination not listed gives kNone.
 */
#include "host/keys/host_key.h"

namespace host {

HostCommand host_command(Key key, Modifiers mods) {
    // Alt rules a command out even with Ctrl held, so Ctrl+Alt+Z is no undo.
    if (!mods.ctrl || mods.alt) return HostCommand::kNone;
    switch (key) {
        case Key::kZ:
            return mods.shift ? HostCommand::kRedo : HostCommand::kUndo;
        case Key::kY:
            return mods.shift ? HostCommand::kNone : HostCommand::kRedo;
        case Key::kV:
            return mods.shift ? HostCommand::kNone : HostCommand::kPaste;
        case Key::kC:
            return mods.shift ? HostCommand::kNone : HostCommand::kCopy;
        default:
            return HostCommand::kNone;
    }
}

}  // namespace host
