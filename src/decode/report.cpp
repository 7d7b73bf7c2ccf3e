#include "decode/report.h"

#include <cstdio>

#include "decode/received_message.h"

namespace decode {

namespace {

std::string format(const char* pattern, auto... values) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

char dot_char(uint8_t dots, uint8_t known, int row) {
    if (!((known >> row) & 1)) return '?';
    return ((dots >> row) & 1) ? '#' : '.';
}

std::string index_list(const std::vector<int>& indices) {
    std::string text;
    for (size_t i = 0; i < indices.size(); ++i)
        text += (i ? ", " : "") + std::to_string(indices[i]);
    return text;
}

std::string verdict(const Recording& recording) {
    if (!recording.problem.empty()) return "not decoded: " + recording.problem + "\n";
    const std::vector<int> missing = recording.missing();
    if (missing.empty()) return "complete: blocks 0 to 11 all good\n";
    return "incomplete: no good block " + index_list(missing) + "\n";
}

// JSON string with the escapes JSON requires; bytes that are not UTF-8 become U+FFFD.
std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            out += format("\\u%04x", c);
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            const int length = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            bool valid = length > 0 && i + length <= text.size() && c < 0xF5;
            for (int k = 1; valid && k < length; ++k)
                valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            if (valid) {
                out.append(text, i, length);
                i += length;
            } else {
                out += "\\ufffd";
                ++i;
            }
        }
    }
    return out + "\"";
}

}  // namespace

std::string text_report(const std::string& file, const Recording& recording) {
    std::string out = file + ": " +
                      format("%.0f Hz, %.3f s, %zu blocks found\n", recording.rate_hz,
                             recording.duration_s, recording.blocks.size());
    for (const DecodedBlock& block : recording.blocks) {
        out += "\nblock " + (block.index >= 0 ? std::to_string(block.index) : std::string("?"));
        out += block.control >= 0 ? format(": control 0x%02X", block.control) : ": control ?";
        out += block.last ? ", last" : ", not last";
        out += block.checksum_ok                     ? ", checksum ok"
               : block.bytes_received == kFrameBytes ? ", checksum bad"
                                                     : ", checksum not received";
        out += format(", start %.3f s", block.start_s);
        if (block.status != BlockStatus::kOk)
            out += std::string(" -- ") + status_text(block.status);
        if (block.status == BlockStatus::kIncomplete)
            out += format(" after %d of 24 bytes", block.bytes_received);
        out += "\n";
        for (int row = 0; row < kDotRows; ++row) {
            for (int c = 0; c < kScreenColumns; ++c)
                out += dot_char(block.image.dots[c], block.image.known[c], row);
            out += "\n";
        }
    }
    const SignColumns sign = recording.sign();
    const auto known = recording.sign_known();
    out += "\nsign:\n";
    for (int row = 0; row < kDotRows; ++row) {
        for (int c = 0; c < kSignColumns; ++c)
            out += dot_char(sign[c], known[c / kScreenColumns] ? 0x7F : 0, row);
        out += "\n";
    }
    out += "text: " + text_with_fonts(received_message(recording)) + "\n";
    return out + verdict(recording);
}

std::string json_report(const std::string& file, const Recording& recording) {
    std::string out = "{\"file\": " + json_string(file);
    out += format(", \"rate\": %.0f", recording.rate_hz);
    out += std::string(", \"complete\": ") + (recording.complete() ? "true" : "false");
    if (!recording.problem.empty()) out += ", \"problem\": " + json_string(recording.problem);
    out += ", \"missing\": [" + index_list(recording.missing()) + "]";
    const message::GlyphReading reading = received_message(recording);
    out += ", \"text\": " + json_string(reading.text) + ", \"text_runs\": [";
    for (std::size_t i = 0; i < reading.runs.size(); ++i)
        out += (i ? ", " : "") + format("{\"font\": %d, \"text\": ", reading.runs[i].font) +
               json_string(reading.runs[i].text) + "}";
    out += "]";
    out += ", \"blocks\": [";
    for (size_t b = 0; b < recording.blocks.size(); ++b) {
        const DecodedBlock& block = recording.blocks[b];
        out += b ? ",\n  {" : "\n  {";
        out += "\"index\": " + (block.index >= 0 ? std::to_string(block.index) : "null");
        out += ", \"control\": " + (block.control >= 0 ? std::to_string(block.control) : "null");
        out += std::string(", \"last\": ") + (block.last ? "true" : "false");
        out += std::string(", \"checksum_ok\": ") + (block.checksum_ok ? "true" : "false");
        out += ", \"status\": " + json_string(status_text(block.status));
        out += format(", \"start_s\": %.4f", block.start_s);
        out += format(", \"bytes\": %d", block.bytes_received);
        out += ", \"columns\": [";
        for (int c = 0; c < kScreenColumns; ++c)
            out += (c ? ", " : "") + std::to_string(block.image.dots[c]);
        out += "]}";
    }
    out += recording.blocks.empty() ? "]}\n" : "\n]}\n";
    return out;
}

}  // namespace decode
