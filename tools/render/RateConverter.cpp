/*
 * Streams audio through a libsoxr resampler, one separate buffer per channel, and appends whatever
 * comes out to the caller's vectors. Blocks must arrive in order, because the resampler keeps
 * state between calls, and a last call with no frames drains it.
 */
#include "tools/render/RateConverter.h"

#include <soxr.h>

#include <cmath>

namespace qo::tools
{

// Sole owner of the handle, so deleting the converter frees it exactly once.
struct RateConverter::Soxr
{
    explicit Soxr(soxr_t s) : handle(s) {}
    ~Soxr() { soxr_delete(handle); }
    soxr_t handle;
};

RateConverter::RateConverter(double inputRate, double outputRate, int numChannels, bool veryHigh)
    : channels(numChannels), ratio(outputRate / inputRate), scratch(static_cast<size_t>(numChannels))
{
    soxr_error_t error = nullptr;
    const auto io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec(veryHigh ? SOXR_VHQ : SOXR_HQ, 0);
    // If creation fails, converter stays null and isValid tells; process dereferences it and needs
    // that check beforehand.
    if (auto handle = soxr_create(inputRate, outputRate, static_cast<unsigned>(numChannels), &error, &io,
                                  &quality, nullptr);
        handle != nullptr && error == nullptr)
        converter = std::make_unique<Soxr>(handle);
}

RateConverter::~RateConverter() = default;

void RateConverter::process(const juce::AudioBuffer<float>& input, int n,
                            std::vector<std::vector<float>>& output)
{
    // Room for what these frames give, with some to spare; the end of the input drains in rounds.
    const auto room = static_cast<size_t>(std::ceil(std::max(n, 1024) * ratio)) + 64;
    std::vector<const float*> in(static_cast<size_t>(channels));
    std::vector<float*> out(static_cast<size_t>(channels));
    for (int ch = 0; ch < channels; ++ch)
        in[(size_t)ch] = input.getReadPointer(ch);
    size_t offset = 0;
    while (true)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            // From 44100 to 48000 Hz, 512 frames count as 1024: 1115 after rounding up, plus 64,
            // makes room for 1179.
            scratch[(size_t)ch].resize(room);
            out[(size_t)ch] = scratch[(size_t)ch].data();
        }
        size_t used = 0, made = 0;
        const bool ending = n == 0;
        std::vector<const float*> from(in);
        for (auto& p : from)
            p += offset;
        // A null input tells soxr that no more will follow.
        soxr_process(converter->handle, ending ? nullptr : static_cast<soxr_in_t>(from.data()),
                     ending ? 0 : static_cast<size_t>(n) - offset, &used, out.data(), room, &made);
        for (int ch = 0; ch < channels; ++ch)
            output[(size_t)ch].insert(output[(size_t)ch].end(), out[(size_t)ch], out[(size_t)ch] + made);
        offset += used;
        // Draining ends when a round yields nothing; otherwise the loop runs until all n frames
        // are used.
        if (ending ? made == 0 : offset >= static_cast<size_t>(n))
            return;
    }
}

} // namespace qo::tools
