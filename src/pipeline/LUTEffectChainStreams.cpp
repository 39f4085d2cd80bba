// The two stored forms of a TLUTEffectChain: the binary "Chai" stream
// (version-2 presets, undo snapshots, settings kept with LUTs) and the
// chain's element of the .lux text. Both hold the graph (each block's effect
// type and three links, the output block) followed by the units' settings,
// which the section machinery writes and reads. Both readers check the whole
// graph before they change the chain, so that a damaged or foreign text
// leaves it as it was.

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "base/MiscPortable.h"
#include "base/ShowMessageUniversal.h"
#include "base/StreamBytes.h"
#include "base/TextParsing.h"
#include "pipeline/LUTEffectChain.h"
#include "pipeline/LUTEffectFactory.h"

using namespace vantorel::detail;

namespace {

constexpr char kChainMagic[4] = {'C', 'h', 'a', 'i'};
constexpr int32_t kChainVersion = 1;

bool TypeInRange(int32_t t) { return t >= 0 && t < LUTEffectTypeCount; }
bool LinkInRange(int32_t x, int32_t n) { return x >= -1 && x < n; }

// The integer of attribute Key ("key=\"12\""), read leniently; false when
// the attribute is missing or holds no digit.
bool ReadIntAttribute(const std::string& element, const std::string& key, int32_t& value) {
  const std::string number = GetNumberAfterKey(element, key + "=\"");
  if (number.find_first_of("0123456789") == std::string::npos) return false;
  value = StrToIntLoose(number);
  return true;
}

// Where the element "<block<i> ...></block<i>>" stands in Text; false when it
// is not complete. "<block1" must not find "<block10".
bool FindBlockElement(const std::string& text, int32_t i, size_t& start, size_t& length) {
  const std::string open = "<block" + std::to_string(i);
  const std::string close = "</block" + std::to_string(i) + ">";
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
    const size_t next = at + open.size();
    if (next < text.size() && text[next] != ' ' && text[next] != '>') continue;
    const size_t end = text.find(close, next);
    if (end == std::string::npos) return false;
    start = at;
    length = end + close.size() - at;
    return true;
  }
  return false;
}

}  // namespace

void TLUTEffectChain::ApplyBlockTable(const std::vector<TBlockRow>& Rows, int32_t Output) {
  TCounterRaise lock(UpdateLock), loading(LoadingDepth);
  const int32_t n = static_cast<int32_t>(Rows.size());
  while (BlockCount() > n) DeleteEffect(BlockCount() - 1);
  for (int32_t i = 0; i < n; ++i) {
    SetBlockToType(i, Rows[static_cast<size_t>(i)].Type);
    if (i >= BlockCount()) continue;
    TLUTEffectBlock& b = Blocks[static_cast<size_t>(i)];
    for (int k = 1; k <= 3; ++k) b.SetInput(k, Rows[static_cast<size_t>(i)].Inputs[k - 1]);
  }
  OutputBlockIndex = Output;
}

TChainLayout TLUTEffectChain::Layout() const {
  TChainLayout layout;
  layout.Rows.reserve(Blocks.size());
  for (const TLUTEffectBlock& b : Blocks) layout.Rows.push_back({b.EffectType, {b.Input1, b.Input2, b.Input3}});
  layout.Output = OutputBlockIndex;
  layout.Active = ActiveBlock;
  return layout;
}

bool TLUTEffectChain::HoldsExtras(const std::vector<TParameterValue>& Extras) const {
  if (Extras.size() != 1) return false;
  const auto* v = std::get_if<std::shared_ptr<const TChainLayout>>(&Extras[0]);
  return v != nullptr && *v && **v == Layout();
}

void TLUTEffectChain::CaptureExtras(std::vector<TParameterValue>& Extras,
                                    const std::vector<TParameterValue>* Previous) const {
  TChainLayout layout = Layout();
  if (Previous != nullptr && Previous->size() == 1)
    if (const auto* p = std::get_if<std::shared_ptr<const TChainLayout>>(&(*Previous)[0]); p && *p && **p == layout) {
      Extras.push_back(*p);
      return;
    }
  Extras.push_back(std::make_shared<const TChainLayout>(std::move(layout)));
}

void TLUTEffectChain::ApplyExtras(const std::vector<TParameterValue>& Extras) {
  if (Extras.size() != 1) return;
  const auto* v = std::get_if<std::shared_ptr<const TChainLayout>>(&Extras[0]);
  if (v == nullptr || !*v) return;
  const TChainLayout& layout = **v;
  const TChainLayout now = Layout();
  if (layout.Rows != now.Rows || layout.Output != now.Output) {
    std::vector<TBlockRow> rows;
    rows.reserve(layout.Rows.size());
    for (const TChainLayout::TRow& r : layout.Rows) rows.push_back({r.Type, {r.Inputs[0], r.Inputs[1], r.Inputs[2]}});
    ApplyBlockTable(rows, layout.Output);
  }
  ActiveBlock = layout.Active < BlockCount() ? layout.Active : -1;
}

void TLUTEffectChain::ApplyValue(const TParameterValue& Value) {
  struct TSeen {
    const TLUTProcessingUnit* Unit;
    uint64_t Revision;
  };
  std::vector<TSeen> before;
  before.reserve(Blocks.size());
  for (int32_t i = 0; i < BlockCount(); ++i)
    if (const TLUTProcessingUnit* u = GetUnit(i)) before.push_back({u, u->AppliedRevision()});
  TSectionPreset::ApplyValue(Value);
  for (int32_t i = 0; i < BlockCount(); ++i) {
    const TLUTProcessingUnit* u = GetUnit(i);
    const bool same = u != nullptr && std::any_of(before.begin(), before.end(), [u](const TSeen& s) {
                        return s.Unit == u && s.Revision == u->AppliedRevision();
                      });
    if (!same) InvalidateBlock(i);
  }
}

int32_t TLUTEffectChain::FindStreamItemTarget(uint32_t Hash, int32_t Occurrence) const {
  int32_t seen = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    if (Items(i)->NameHash != Hash) continue;
    if (seen == Occurrence) return i;
    ++seen;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// "Chai" stream

int32_t TLUTEffectChain::SaveToStream(std::ostream& Stream) {
  Stream.write(kChainMagic, 4);
  WriteInt32LE(Stream, kChainVersion);
  WriteInt32LE(Stream, BlockCount());
  for (const TLUTEffectBlock& b : Blocks) {
    WriteInt32LE(Stream, b.EffectType);
    WriteInt32LE(Stream, b.Input1);
    WriteInt32LE(Stream, b.Input2);
    WriteInt32LE(Stream, b.Input3);
  }
  WriteInt32LE(Stream, OutputBlockIndex);
  return TSectionPreset::SaveToStream(Stream);
}

bool TLUTEffectChain::LoadFromStream(std::istream& Stream) {
  const int32_t active = ActiveBlock;
  char magic[4];
  if (!ReadExact(Stream, magic, 4) || std::memcmp(magic, kChainMagic, 4) != 0) {
    ShowMessageProc("Failed to read EffectChain from stream, data corrupt");
    return false;
  }
  int32_t version = 0;
  if (!ReadInt32LE(Stream, version) || version != kChainVersion) {
    ShowMessageProc("Failed to read EffectChain from stream, wrong version");
    return false;
  }
  // The whole table is read and checked first: a block the factory would
  // refuse, or a link to no block, would leave a half-built graph.
  uint32_t count = 0;
  bool valid = ReadUInt32LE(Stream, count) && count >= 1 && count <= LUTEffectChainMaxBlocks;
  const int32_t n = static_cast<int32_t>(count);
  std::vector<TBlockRow> rows;
  for (int32_t i = 0; valid && i < n; ++i) {
    TBlockRow row;
    valid = ReadInt32LE(Stream, row.Type) && TypeInRange(row.Type);
    for (int k = 0; valid && k < 3; ++k) valid = ReadInt32LE(Stream, row.Inputs[k]) && LinkInRange(row.Inputs[k], n);
    rows.push_back(row);
  }
  int32_t output = -1;
  valid = valid && ReadInt32LE(Stream, output) && output >= 0 && output < n;
  if (!valid) {
    ShowMessageProc("Failed to read EffectChain from stream, data invalid");
    return false;
  }

  ApplyBlockTable(rows, output);
  const bool result = TSectionPreset::LoadFromStream(Stream);
  if (active < BlockCount()) ActiveBlock = active;
  return result;
}

// ---------------------------------------------------------------------------
// Text form

std::string TLUTEffectChain::GetXML() const {
  std::string out = "<" + GetTag() + " blockcount=\"" + std::to_string(BlockCount()) + "\" outputblock=\"" +
                    std::to_string(OutputBlockIndex) + "\">\n";
  for (int32_t i = 0; i < BlockCount(); ++i) {
    const TLUTEffectBlock& b = Blocks[static_cast<size_t>(i)];
    const std::string name = "block" + std::to_string(i);
    out += "<" + name + " type=\"" + std::to_string(b.EffectType) + "\" input1=\"" + std::to_string(b.Input1) +
           "\" input2=\"" + std::to_string(b.Input2) + "\" input3=\"" + std::to_string(b.Input3) + "\"></" + name +
           ">\n";
  }
  for (int32_t i = 0; i < Count(); ++i) out += Items(i)->GetXML();
  out += "</tab>\n";
  return out;
}

bool TLUTEffectChain::SetFromXML(const std::string& Text) {
  if (Text.empty()) return true;
  try {
    std::string text;
    text.reserve(Text.size());
    for (char c : Text)
      if (c != '\n') text += c;
    const std::string head = text.substr(0, text.find('>'));
    std::string content = XMLStripTag(text);

    // Every block element is taken out and checked before anything changes.
    int32_t n = 0, output = -1;
    bool valid = ReadIntAttribute(head, "blockcount", n) && n >= 1 && n <= LUTEffectChainMaxBlocks &&
                 ReadIntAttribute(head, "outputblock", output) && output >= 0 && output < n;
    std::vector<TBlockRow> rows;
    for (int32_t i = 0; valid && i < n; ++i) {
      size_t start = 0, length = 0;
      valid = FindBlockElement(content, i, start, length);
      if (!valid) break;
      const std::string element = content.substr(start, length);
      content.erase(start, length);
      TBlockRow row;
      valid = ReadIntAttribute(element, "type", row.Type) && TypeInRange(row.Type);
      for (int k = 0; valid && k < 3; ++k)
        valid =
            ReadIntAttribute(element, "input" + std::to_string(k + 1), row.Inputs[k]) && LinkInRange(row.Inputs[k], n);
      rows.push_back(row);
    }
    if (!valid) {
      ShowMessageProc("Failed to read EffectChain from XML, data invalid");
      return false;
    }

    // The units are made afresh, so that a unit whose element is missing
    // starts from its defaults.
    {
      TCounterRaise lock(UpdateLock);
      Clear();
      ApplyBlockTable(rows, output);
    }
    if (OnChange) OnChange(this);
    return SetItemsFromXML(content);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TLUTEffectChain.SetFromXML");
    return false;
  }
}
