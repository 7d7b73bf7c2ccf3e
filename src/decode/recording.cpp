/*
 * Checks each block's frame and merges the good ones into the sign. check_block sets the status;
 * sign() and sign_known() skip blocks that are not kOk, and missing() and complete() follow from
 * sign_known(). drop_blocks() folds the held blocks into a snapshot from which both start, so
 * their results stay the same after it.
 */
#include "decode/recording.h"

namespace decode {

const char* status_text(BlockStatus status) {
    switch (status) {
        case BlockStatus::kOk:
            return "ok";
        case BlockStatus::kIncomplete:
            return "incomplete";
        case BlockStatus::kBadControl:
            return "bad control byte";
        case BlockStatus::kBadChecksum:
            return "bad checksum";
    }
    return "?";
}

DecodedBlock check_block(const FrameBytes& frame, int bytes_received, double start_s) {
    DecodedBlock block;
    block.frame = frame;
    block.bytes_received = bytes_received;
    block.start_s = start_s;
    block.image = frame_image(frame, bytes_received);
    // The control byte is byte 1, so it takes two received bytes; otherwise index and control keep
    // their -1.
    if (bytes_received >= 2) {
        block.control = frame[1];
        block.index = control_index(frame[1]);
        block.last = control_is_last(frame[1]);
    }
    block.checksum_ok = bytes_received == kFrameBytes && checksum_holds(frame);
    // The first failure names the status, so kOk implies an index of 0 to 11, which sign() and
    // sign_known() use unchecked to place the block.
    if (bytes_received < kFrameBytes)
        block.status = BlockStatus::kIncomplete;
    else if (block.index < 0)
        block.status = BlockStatus::kBadControl;
    else if (!block.checksum_ok)
        block.status = BlockStatus::kBadChecksum;
    else
        block.status = BlockStatus::kOk;
    return block;
}

// The snapshots must be taken before the clear. Each starts from the previous one, so repeated
// calls add up: 3 blocks dropped earlier and 2 held now make dropped_ 5.
void Recording::drop_blocks() {
    dropped_sign_ = sign();
    dropped_known_ = sign_known();
    dropped_ = blocks_found();
    blocks.clear();
}

std::array<bool, kBlockCount> Recording::sign_known() const {
    std::array<bool, kBlockCount> known = dropped_known_;
    for (const DecodedBlock& block : blocks)
        if (block.status == BlockStatus::kOk) known[block.index] = true;
    return known;
}

bool Recording::complete() const {
    return missing().empty();
}

std::vector<int> Recording::missing() const {
    const auto known = sign_known();
    std::vector<int> indices;
    for (int i = 0; i < kBlockCount; ++i)
        if (!known[i]) indices.push_back(i);
    return indices;
}

SignColumns Recording::sign() const {
    SignColumns columns = dropped_sign_;
    for (const DecodedBlock& block : blocks) {
        if (block.status != BlockStatus::kOk) continue;
        for (int c = 0; c < kScreenColumns; ++c)
            columns[block.index * kScreenColumns + c] = block.image.dots[c];
    }
    return columns;
}

}  // namespace decode
