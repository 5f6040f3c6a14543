// Which inputs a harness also puts through its slow, complete check (the
// file on disk, the layer builds with their 512 x 512 maps): one input in
// kSlowCheckShare, chosen by a hash of its bytes so that a given input
// always takes the same path and a finding replays as it was found, and
// every input large enough to be a full-size file (the large-input runs).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzsampling {

constexpr std::uint32_t kSlowCheckShare = 16;
constexpr std::size_t kFullSizeInput = 64 * 1024;

inline bool takesSlowCheck(const std::uint8_t* data, std::size_t size) {
    if (size >= kFullSizeInput) return true;
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash % kSlowCheckShare == 0;
}

}  // namespace fuzzsampling
