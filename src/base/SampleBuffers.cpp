#include "base/SampleBuffers.h"

#include <algorithm>

namespace {

TSample32 EmptyArray(int32_t rate) {
  TSample32 s;
  s.SampleRate = rate;
  return s;
}

// A view of values [A, A + N) of S, never past its end (the right channel
// may be shorter than the left one, which sets the length).
TSample32 View(const TSample32& s, int32_t a, int32_t n) {
  n = std::min(n, s.Count - a);
  TSample32 v = s;
  v.Data = n > 0 && s.Data ? s.Data + a : nullptr;
  v.Count = n > 0 && s.Data ? n : 0;
  return v;
}

}  // namespace

void SampleBufferInit(TMonoStereoSamples& buffer) {
  buffer.Kind = 1;
  buffer.Mono = EmptyArray(buffer.Stereo ? buffer.Mono.SampleRate : 44100);
  buffer.Left = EmptyArray(buffer.Stereo ? 44100 : buffer.Left.SampleRate);
  buffer.Right = EmptyArray(buffer.Stereo ? 44100 : buffer.Right.SampleRate);
}

int32_t MonoStereoSamplesLength(const TMonoStereoSamples* buffer) {
  if (!buffer) return -1;
  return buffer->Stereo ? buffer->Left.Count : buffer->Mono.Count;
}

void MonoStereoSamplesRange(TMonoStereoSamples& dest, const TMonoStereoSamples& source, int32_t a, int32_t b) {
  const int32_t length = MonoStereoSamplesLength(&source);
  a = std::max(a, 0);
  const int32_t n = std::max(std::min(b, length) - a, 0);
  dest.Kind = source.Kind;
  dest.Stereo = source.Stereo;
  dest.Mono = source.Stereo ? EmptyArray(source.Mono.SampleRate) : View(source.Mono, a, n);
  dest.Left = source.Stereo ? View(source.Left, a, n) : EmptyArray(source.Left.SampleRate);
  dest.Right = source.Stereo ? View(source.Right, a, n) : EmptyArray(source.Right.SampleRate);
}

int32_t MaxChannelLength(const TMultiChannelSamples& channels) {
  if (channels.ChannelCount < 1 || channels.ChannelCount > MaxSampleChannels) return 0;
  int32_t longest = 0;
  for (int32_t i = 0; i < channels.ChannelCount; ++i) longest = std::max(longest, channels.Channels[i].Count);
  return longest;
}

void MultiChannelToStereo(const TMultiChannelSamples& channels, TMonoStereoSamples& buffer) {
  buffer.Kind = 1;
  const int32_t count = channels.ChannelCount;
  buffer.Stereo = count >= 2 && count <= MaxSampleChannels;
  if (buffer.Stereo) {
    buffer.Mono = EmptyArray(0);
    buffer.Left = channels.Channels[0];
    buffer.Right = channels.Channels[1];
  } else {
    buffer.Mono = count == 1 ? channels.Channels[0] : EmptyArray(0);
    buffer.Left = EmptyArray(0);
    buffer.Right = EmptyArray(0);
  }
}
