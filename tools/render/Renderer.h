#pragma once

#include "tools/render/Options.h"
#include "tools/render/Report.h"
#include "tools/render/Trace.h"

#include <atomic>
#include <functional>
#include <memory>

namespace qo::tools
{

struct RenderRequest
{
    juce::File input;
    juce::File output;
    ParameterSettings parameters;
    int blockSize = Options::defaultBlockSize;
    bool keepLatency = false;
    bool force = false; // replace a write-protected output
    std::optional<int> bitsPerSample;
    std::optional<int> rate;              // the delivery rate, converted to before the limiter
    juce::String codecCheck;              // "mp3" or "opus": the output encoded, decoded and measured
    juce::File codecOut;                  // where the codec check's encoded stream goes, if anywhere
    std::optional<float> codecTargetDbtp; // the decoded stream's limit; the ceiling when none
    juce::String dither = "tpdf";         // for 16- and 24-bit outputs: "tpdf", "shaped" or "off"
    bool dcFilter = false;    // DC taken off the input, at the processing rate, before the limiter
    bool measureOnly = false; // render and measure, but write no file (a loudness search's pass)
    // Checked between blocks; set from a signal handler to stop without leaving a file.
    const std::atomic<bool>* cancel = nullptr;
    // Told the share of the work done (0 to 1) now and then, and at the end.
    std::function<void(double)> progress;
};

class LoudnessMeter;

struct RenderOutcome
{
    juce::Result result = juce::Result::ok();
    bool outputFailed = false; // the failure was in writing a file, not in reading or rendering
    RenderReport report;
    std::unique_ptr<Trace> trace;
    std::shared_ptr<const LoudnessMeter> outputMeter; // for measuring several renders as one
};

// Runs the limiter's processor over the input file, block by block, and writes the output
// file only when it is complete. Nothing is written when anything fails.
RenderOutcome render(const RenderRequest& request);

} // namespace qo::tools
