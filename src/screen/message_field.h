// The message field: 24 text cells at row 1, columns 2 to 25 of page 0, and every text the
// editor shows there.
#pragma once

#include <string_view>

#include "editor.h"

inline constexpr int kMessageLength = 24;
inline constexpr int kMessageRow = 1;
inline constexpr int kMessageColumn = 2;

inline constexpr std::string_view EXIT_MSG = "EXIT, ARE YOU SURE ? Y/N";
inline constexpr std::string_view ERASE_MSG = "ERASE ALL,YOU SURE ? Y/N";
inline constexpr std::string_view QUELM_XFER_MSG = "TRANSFER IN PROGRESS....";
inline constexpr std::string_view DSP_ERR_MSG = "NO SOUND CARD DETECTED  ";
inline constexpr std::string_view DSP_ABORT_MSG = "QUELM TRANSFER ABORTED  ";
inline constexpr std::string_view CLEAR_MSG = "                        ";
static_assert(EXIT_MSG.size() == kMessageLength && ERASE_MSG.size() == kMessageLength &&
              QUELM_XFER_MSG.size() == kMessageLength && DSP_ERR_MSG.size() == kMessageLength &&
              DSP_ABORT_MSG.size() == kMessageLength && CLEAR_MSG.size() == kMessageLength);

inline constexpr std::uint8_t kPromptColour = 12;
inline constexpr std::uint8_t kNoticeColour = 15;

// Writes the first 24 characters of `text` into the message field in COLOUR.
void WRITE_MESSAGE(Editor& e, std::string_view text);
