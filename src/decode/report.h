// The two ways a decoded recording is shown: text for people, JSON for programs. A file's
// report is made at its end; a stream's is printed in the same pieces as they come: a header,
// each block the moment it is complete, then the summary.
#pragma once

#include <string>
#include <vector>

#include "decode/recording.h"

namespace decode {

// What the report says a '?' is, for the help text and the report's readers.
extern const char* const kUnknownDotMeaning;

// "FILE: 11025 Hz, 1 channel".
std::string text_header(const std::string& file, const Recording& recording);
// Index, control byte, last or not, checksum, start time, what is wrong and a short leader,
// then the screen as seven rows of 24 dots ('#' lit, '.' unlit, '?' not received).
std::string text_block(const DecodedBlock& block);
// Length, blocks found and the channel, each damage and where, the sign as its four display
// lines of seven rows of 72 dots ('?' for screens without a good block), the text read back
// from the sign's columns with the font of each run, and a verdict line.
std::string text_summary(const std::string& file, const Recording& recording);
// Why a recording with the tones in it is incomplete, in words a user can act on: each thing
// found wrong (level, tones off frequency, timing, noise, blocks that never began or broke off).
// Empty when it is complete or no signal was heard at all.
std::vector<std::string> why_incomplete(const Recording& recording);
// "no signal found: the loudest ..." for a recording without the tones; empty when they were
// heard.
std::string no_signal_text(const Recording& recording);
// All of the above for a recording read to its end.
std::string text_report(const std::string& file, const Recording& recording);

// One JSON document: {"file", "rate", "complete", "problem" (only when set), "missing", "text",
// "text_runs": [{"font", "text"}], "channels", "channel", "duration_s", "blocks_found",
// "damage": [{"at_s", "lost_s", "what"}], "verdict" ("complete", "incomplete" or "no signal"),
// "why": [reasons], "signal": {figures of the blocks summed up}, "heard": {"loudest_dbfs",
// "strongest_hz", "low_tone_s", "high_tone_s", "low_hz", "high_hz"}, "blocks": [block...]}. A
// block is {"index", "control", "last", "checksum_ok", "status", "start_s", "bytes", "leader_s",
// "leader_short", "found", "speed", "signal": {"level_dbfs", "low_hz", "high_hz",
// "timing_error_pct", "snr_db"} or null, "columns"}; columns are 24 integers, dots in bits 0
// (top) to 6; index and control are null when not received or not valid. The README documents
// every field.
std::string json_report(const std::string& file, const Recording& recording);
// JSON Lines for a stream: one line per block, {"type": "block", block fields...}, then one
// summary line, {"type": "summary", the document's fields but "blocks"}.
std::string json_block_line(const DecodedBlock& block);
// A live input's carrier (the tones) starting or ending: "carrier heard at 3.215 s, -12.3 dBFS",
// "carrier gone at 15.020 s"; {"type": "carrier", "state": "start" or "end", "at_s", "level_dbfs"}.
std::string text_carrier(bool start, double at_s, double level_dbfs);
std::string json_carrier_line(bool start, double at_s, double level_dbfs);
std::string json_summary_line(const std::string& file, const Recording& recording);

}  // namespace decode
