// The message the editor holds after a key script, read out of its data area as the hosts do.
#pragma once

#include <string>

#include "host/message/editor_message.h"
#include "message/message_file.h"
#include "support/harness.h"

namespace testing_support {

inline message::Message held_after(const std::string& script) {
    Harness harness(script);
    return host::read_message(harness.pc(), kDefaultDataSegment);
}

}  // namespace testing_support
