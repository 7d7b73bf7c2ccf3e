// The exit statuses of quelm-decode.
#pragma once

namespace receiver {

inline constexpr int kExitComplete = 0;
inline constexpr int kExitIncomplete = 1;
inline constexpr int kExitBadInput = 2;
inline constexpr int kExitNoSignal = 3;

}  // namespace receiver
