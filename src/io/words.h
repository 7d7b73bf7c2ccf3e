// Outside text quoted in messages so that it cannot garble the terminal or flood it: anything
// unprintable is escaped (\x01), and a bad token is cut to its first 40 characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace io {

inline constexpr std::size_t kQuotedTokenCharacters = 40;

// 'TEXT' with every byte that is not printable escaped as \xNN: control characters, invalid
// UTF-8, and the code points that reorder or hide text (C1 controls, bidirectional controls, the
// byte-order mark). Printable UTF-8 is kept as it is.
std::string quoted_text(std::string_view text);

// As quoted_text() without the quotes, for a name that leads a message ("FILE:LINE:COLUMN: ...").
std::string escaped_text(std::string_view text);

// As quoted_text(), with at most kQuotedTokenCharacters characters of `token` and "..." after a
// cut.
std::string quoted_token(std::string_view token);

}  // namespace io
