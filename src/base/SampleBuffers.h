#pragma once
// Mono/stereo and multichannel sample buffers for the signal views. The
// buffers are views: their TSample32 arrays point into blocks owned
// elsewhere, so nothing here allocates or frees samples.

#include <cstdint>

#include "base/Samples.h"

struct TMonoStereoSamples {
  int32_t Kind = 1;
  bool Stereo = false;
  TSample32 Mono;
  TSample32 Left;
  TSample32 Right;
};

constexpr int32_t MaxSampleChannels = 40;

struct TMultiChannelSamples {
  int32_t ChannelCount = 0;  // 1 .. MaxSampleChannels when valid
  TSample32 Channels[MaxSampleChannels];
};

// Empties the three arrays (no block, Count 0), Kind 1, sample rate 44100
// (Mono's when mono, Left's and Right's when stereo; the other rates are kept).
void SampleBufferInit(TMonoStereoSamples& buffer);
// Left.Count when stereo, else Mono.Count; -1 for no buffer.
int32_t MonoStereoSamplesLength(const TMonoStereoSamples* buffer);
// Dest views samples [A, min(B, length)) of Source, without a copy; a span
// that is empty or negative gives length 0; A below 0 counts as 0.
void MonoStereoSamplesRange(TMonoStereoSamples& dest, const TMonoStereoSamples& source, int32_t a, int32_t b);
// The largest channel length; 0 when ChannelCount is not 1 .. 40.
int32_t MaxChannelLength(const TMultiChannelSamples& channels);
// One channel: a mono view of it; two or more: a stereo view of channels 0
// and 1. An invalid channel count leaves an empty mono buffer.
void MultiChannelToStereo(const TMultiChannelSamples& channels, TMonoStereoSamples& buffer);
