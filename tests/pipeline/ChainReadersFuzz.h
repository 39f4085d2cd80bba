#pragma once
// One input through the readers of the effect chain: the "Chai" stream and
// the chain's text element, each read into a chain that already holds units.
// Shared by the libFuzzer target (fuzz/ChainReaders_fuzz.cpp) and the test
// that replays its corpus. Besides memory faults it checks what the readers
// promise: a refused graph leaves the chain as it was; after any read the
// units and blocks are in step, every link points into the chain and the
// chain evaluates; what a chain read completely from a stream saves reads
// back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "base/ShowMessageUniversal.h"
#include "lut/Lib3DLUT.h"
#include "pipeline/LUTEffectChain.h"
#include "platform/PlatformMessages.h"

namespace vantorel::test {

inline std::vector<std::string>& ChainFuzzReports() {
  static std::vector<std::string> reports;
  return reports;
}

inline void ChainFuzzRecord(const std::string& text) { ChainFuzzReports().push_back(text); }

// Whether a reader that gave false refused the graph: then its one report is
// one of Texts (text the reader reports verbatim may hold the same words).
inline bool ChainFuzzRefused(bool result, std::initializer_list<const char*> texts) {
  if (result || ChainFuzzReports().size() != 1) return false;
  for (const char* t : texts)
    if (ChainFuzzReports()[0] == t) return true;
  return false;
}

inline std::string ChainFuzzSave(TLUTEffectChain& chain) {
  std::ostringstream s;
  chain.SaveToStream(s);
  return s.str();
}

// Input > Basic > Volume > Basic > Curves > Mask.
inline void ChainFuzzStart(TLUTEffectChain& chain) {
  chain.InsertEffect(0, 0);
  for (int32_t t : {1, 6, 1, 13, 17}) chain.InsertEffect(t, 999);
  chain.SetLutSize(3);
}

// What is wrong with the chain after a read; empty when nothing is.
inline std::string ChainFuzzCheck(TLUTEffectChain& chain) {
  const int32_t n = chain.BlockCount();
  if (n != chain.Count()) return "units and blocks out of step";
  if (n < 1 || n > LUTEffectChainMaxBlocks) return "block count " + std::to_string(n);
  if (chain.OutputBlockIndex < 0 || chain.OutputBlockIndex >= n) return "output block";
  for (int32_t i = 0; i < n; ++i) {
    const TLUTEffectBlock& b = chain.Blocks[static_cast<size_t>(i)];
    if (chain.GetUnit(i) == nullptr || chain.GetUnit(i)->EffectType != b.EffectType)
      return "unit of block " + std::to_string(i);
    for (int k = 1; k <= 3; ++k)
      if (b.Input(k) < -1 || b.Input(k) >= n) return "link of block " + std::to_string(i);
  }
  chain.SetLutSize(3);
  T3DLut result;
  chain.Process(result, nullptr);
  if (result.NumLevels != 3) return "no result LUT";
  for (const TLUTEffectBlock& b : chain.Blocks)
    if (b.Visited != 0) return "evaluation mark left";
  return {};
}

inline std::string ChainReadersFuzzCheck(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    TLUTEffectChain chain(nullptr, nullptr);
    ChainFuzzStart(chain);
    const std::string before = ChainFuzzSave(chain);
    ChainFuzzReports().clear();
    std::istringstream s(bytes);
    const bool read = chain.LoadFromStream(s);
    if (ChainFuzzRefused(read, {"Failed to read EffectChain from stream, data corrupt",
                                "Failed to read EffectChain from stream, wrong version",
                                "Failed to read EffectChain from stream, data invalid"}) &&
        ChainFuzzSave(chain) != before)
      return "refused stream changed the chain";
    if (std::string problem = ChainFuzzCheck(chain); !problem.empty()) return "stream: " + problem;
    if (read) {
      const std::string saved = ChainFuzzSave(chain);
      TLUTEffectChain copy(nullptr, nullptr);
      std::istringstream again(saved);
      if (!copy.LoadFromStream(again) || ChainFuzzSave(copy) != saved) return "saved stream does not read back";
    }
  }
  {
    TLUTEffectChain chain(nullptr, nullptr);
    ChainFuzzStart(chain);
    const std::string before = ChainFuzzSave(chain);
    ChainFuzzReports().clear();
    const bool read = chain.SetFromXML(bytes);
    if (ChainFuzzRefused(read, {"Failed to read EffectChain from XML, data invalid"}) && ChainFuzzSave(chain) != before)
      return "refused text changed the chain";
    if (std::string problem = ChainFuzzCheck(chain); !problem.empty()) return "text: " + problem;
  }
  return {};
}

// The libFuzzer entry's body: reports and message boxes stay quiet.
inline std::string ChainReadersFuzzOne(const uint8_t* data, size_t size) {
  const TShowMessageProc previous = SetShowMessageProc(&ChainFuzzRecord);
  ScopedRecordingSink boxes;
  std::string problem = ChainReadersFuzzCheck(data, size);
  SetShowMessageProc(previous);
  return problem;
}

}  // namespace vantorel::test
