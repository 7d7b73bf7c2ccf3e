// The sign as a PNG, for the editor and the receiver alike: the whole sign, or (animated) its
// twelve screens in turn, a second each.
#pragma once

#include <cstdint>
#include <vector>

#include "message/sign_picture.h"

namespace png {

inline constexpr int kScreenShownMs = 1000;  // each screen of the animated picture

// The PNG of the sign showing `dots`; screens not `known` are drawn as not received, `doubtful`
// ones marked. Empty on failure.
std::vector<std::uint8_t> sign_picture_png(const message::SignDots& dots,
                                           const message::ScreensKnown& known, bool animate,
                                           const message::ScreensKnown& doubtful = {});

}  // namespace png
