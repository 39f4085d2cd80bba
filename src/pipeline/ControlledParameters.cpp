#include "pipeline/ControlledParameters.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <istream>
#include <ostream>
#include <sstream>
#include <unordered_map>

#include "base/MiscPortable.h"
#include "base/MiscPortableFiles.h"
#include "base/ShowMessageUniversal.h"
#include "base/TextParsing.h"
#include "pipeline/Controllers.h"
#include "base/StreamBytes.h"

using namespace vantorel::detail;

namespace {

std::string CutShortName(const std::string& name, const std::string& shortName) {
  const std::string& s = shortName.empty() ? name : shortName;
  return s.substr(0, std::min<size_t>(s.size(), 15));
}

// The value tag and four value bytes of a float or integer parameter.
// False when the stream ends first or the tag is another kind's.
bool ReadTaggedValue(std::istream& stream, int32_t tag, char (&value)[4], bool& wrongTag) {
  wrongTag = false;
  const std::streampos start = stream.tellg();
  char head[4];
  if (!ReadExact(stream, head, 4)) {
    RestoreReadPosition(stream, start);
    return false;
  }
  if (GetInt32LE(head) != tag) {
    wrongTag = true;
    return false;
  }
  if (!ReadExact(stream, value, 4)) {
    RestoreReadPosition(stream, start);
    return false;
  }
  return true;
}

}  // namespace

uint32_t ParameterNameHash(std::string_view S) {
  uint32_t h = static_cast<uint32_t>(S.size());
  for (unsigned char b : S) h = ((h >> 5) | (h << 27)) ^ b;
  return h;
}

// ---------------------------------------------------------------------------
// TControlledParameter

TControlledParameter::TControlledParameter(TSectionPreset* Owner, TParameterList* List, const std::string& Name,
                                           const std::string& ShortName)
    : Name(Name), NameHash(ParameterNameHash(Name)), ShortName(CutShortName(Name, ShortName)), Owner(Owner) {
  if (List != nullptr) List->RegisterParameter(this);
  this->List = List;
  // Not virtual here: a kind's override is not there yet while the base is built.
  TControlledParameter::SetIsolate(false);
}

TControlledParameter::~TControlledParameter() {
  if (List != nullptr) List->UnregisterParameter(this);
  if (Controller != nullptr) {
    // Every control kind unbinds itself through the controller interface, so
    // no control is left pointing at a freed parameter.
    TController* c = Controller;
    c->ReleaseParameter(this);
    if (Controller != nullptr) {
      ShowMessageProc("TControlledParameter.Destroy " + ClassName());
      Controller = nullptr;
    }
  }
}

void TControlledParameter::SetIsolate(bool Value) { Isolate = Value ? 1 : 0; }

std::string TControlledParameter::GetTag() const { return Name; }

std::string TControlledParameter::GetXMLPart(const TControlledParameter*) const { return std::string(); }

bool TControlledParameter::LoadFromFile(const std::filesystem::path& FileName) {
  std::string text;
  if (!LoadFileToStringW(FileName.string(), text)) return false;
  return SetFromXML(text);
}

bool TControlledParameter::LoadFromStream(std::istream&) {
  ShowMessageProc("Abstract TControlledParameter.LoadFromStream " + Name);
  return false;
}

int32_t TControlledParameter::SaveToStream(std::ostream&) {
  ShowMessageProc("Abstract TControlledParameter.SaveToStream call, ClassName=" + ClassName());
  return 0;
}

void TControlledParameter::NotifyChange() {
  if (ChangeDepth != 0) return;
  ++ChangeDepth;
  try {
    if (OnChange) OnChange(this);
    if (Owner != nullptr && Owner->OnOwnerChange) Owner->OnOwnerChange(Owner);
  } catch (...) {
    --ChangeDepth;
    throw;
  }
  --ChangeDepth;
}

// ---------------------------------------------------------------------------
// TParameterList

void TParameterList::RegisterParameter(TControlledParameter* P) {
  if (P == nullptr) return;
  Items.push_back(P);
  P->List = this;
}

void TParameterList::UnregisterParameter(TControlledParameter* P) {
  if (P == nullptr) return;
  P->List = nullptr;
  const auto it = std::find(Items.begin(), Items.end(), P);
  if (it == Items.end()) {
    ShowMessageProc("TParameterList.UnregisterParameter failed to find " + P->Name);
    return;
  }
  Items.erase(it);
}

// ---------------------------------------------------------------------------
// TSectionPreset

TSectionPreset::TSectionPreset(TSectionPreset* Owner, TParameterList* List, const std::string& Name,
                               const std::string& ShortName)
    : TControlledParameter(Owner, List, Name, ShortName),
      SectionName(Name),
      FParameters(std::make_unique<TParameterList>(this)) {}

TSectionPreset::~TSectionPreset() {
  // Each parameter leaves the list in its destructor, so take the last one
  // until none is left.
  while (!FParameters->Items.empty()) {
    TControlledParameter* p = FParameters->Items.back();
    delete p;
    if (!FParameters->Items.empty() && FParameters->Items.back() == p) FParameters->Items.pop_back();
  }
}

int32_t TSectionPreset::Count() const { return FParameters ? static_cast<int32_t>(FParameters->Items.size()) : 0; }

TControlledParameter* TSectionPreset::Items(int32_t I) const {
  if (I < 0 || I >= Count()) return nullptr;
  return FParameters->Items[static_cast<size_t>(I)];
}

int32_t TSectionPreset::FindParameterByNameHash(uint32_t Hash) const {
  int32_t found = -1;
  for (int32_t i = 0; i < Count(); ++i) {
    if (Items(i)->NameHash != Hash) continue;
    if (found >= 0) ShowMessageProc("TSectionPreset.FindParameterByNameHash error - duplicate hashes found");
    found = i;
  }
  return found;
}

void TSectionPreset::SetParametersOwnerChange(const TParameterNotifyEvent& Handler) {
  for (int32_t i = 0; i < Count(); ++i) Items(i)->OnOwnerChange = Handler;
}

int32_t TSectionPreset::SaveToStream(std::ostream& Stream) {
  // Each payload is formed first, so its size goes out in front of it and the
  // stream needs no seeking back.
  const int32_t n = Count();
  WriteInt32LE(Stream, SectionMagic);
  WriteInt32LE(Stream, 0);
  WriteInt32LE(Stream, n);
  int64_t written = 12;
  for (int32_t i = 0; i < n; ++i) {
    TControlledParameter* p = Items(i);
    std::ostringstream payload;
    const int32_t size = p->SaveToStream(payload);
    const std::string bytes = payload.str();
    WriteUInt32LE(Stream, p->NameHash);
    WriteInt32LE(Stream, static_cast<int32_t>(bytes.size()));
    Stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    written += 8 + static_cast<int64_t>(bytes.size());
    (void)size;
  }
  return static_cast<int32_t>(written);
}

bool TSectionPreset::LoadFromStream(std::istream& Stream) {
  const std::streampos start = Stream.tellg();
  auto corrupt = [&](std::streamoff at) {
    ShowMessageProc("Error in TSectionPreset.LoadFromStream, data corrupt at position " + std::to_string(at) +
                    " while reading " + Name);
  };
  auto offset = [&]() -> std::streamoff {
    const std::streampos here = Stream.tellg();
    return here == std::streampos(-1) ? -1 : static_cast<std::streamoff>(here);
  };

  char head[4];
  if (!ReadExact(Stream, head, 4)) {
    RestoreReadPosition(Stream, start);
    corrupt(static_cast<std::streamoff>(start));
    return false;
  }
  if (GetInt32LE(head) != SectionMagic) {
    corrupt(offset());
    return false;
  }
  // The whole block is read before any item is applied: a block that ends
  // early is refused and leaves every value as it was.
  int32_t reserved = 0, count = 0;
  struct Item {
    uint32_t Hash;
    std::string Payload;
  };
  std::vector<Item> items;
  bool complete = ReadInt32LE(Stream, reserved) && ReadInt32LE(Stream, count) && count >= 0;
  for (int32_t i = 0; complete && i < count; ++i) {
    Item item;
    int32_t size = 0;
    complete = ReadUInt32LE(Stream, item.Hash) && ReadInt32LE(Stream, size) && size >= 0 &&
               ReadBlock(Stream, item.Payload, size);
    if (complete) items.push_back(std::move(item));
  }
  if (!complete) {
    Stream.clear();
    corrupt(offset());
    RestoreReadPosition(Stream, start);
    return false;
  }

  bool result = true;
  std::string lastName;
  std::unordered_map<uint32_t, int32_t> occurrences;
  for (size_t i = 0; i < items.size(); ++i) {
    try {
      const int32_t k = FindStreamItemTarget(items[i].Hash, occurrences[items[i].Hash]++);
      if (k < 0) {
        ShowMessageProc("Section missing! " + std::to_string(i) + " " + Name + " after " + lastName);
        continue;
      }
      TControlledParameter* p = Items(k);
      // Each item reads from its own bytes, so whatever it reads or leaves,
      // the next item starts exactly after it.
      std::istringstream payload(items[i].Payload);
      result = p->LoadFromStream(payload);
      if (!result) {
        ShowMessageProc("Error in TSectionPreset loading, Failed to read " + p->Name);
        break;
      }
      lastName = p->Name;
    } catch (const std::exception&) {
      ShowMessageProc("Exception in loading Section Item " + std::to_string(i) + " in " + Name);
    }
  }
  return result;
}

int32_t TSectionPreset::FindStreamItemTarget(uint32_t Hash, int32_t) const { return FindParameterByNameHash(Hash); }

bool TSectionPreset::HoldsValue(const TParameterValue& Value) const {
  const auto* v = std::get_if<std::shared_ptr<const TSectionValue>>(&Value);
  if (v == nullptr || !*v || static_cast<int32_t>((*v)->Items.size()) != Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (!Items(i)->HoldsValue((*v)->Items[static_cast<size_t>(i)])) return false;
  return HoldsExtras((*v)->Extras);
}

TParameterValue TSectionPreset::CaptureValue(const TParameterValue* Previous) const {
  // Each part is compared once, as it is taken: a part that did not change
  // comes back as the previous one, and a section all of whose parts came
  // back so is the previous value itself.
  const auto* previous = SharedPart<TSectionValue>(Previous);
  const TSectionValue* old = previous != nullptr ? previous->get() : nullptr;
  auto value = std::make_shared<TSectionValue>();
  value->Items.reserve(static_cast<size_t>(Count()));
  bool same = old != nullptr && static_cast<int32_t>(old->Items.size()) == Count();
  for (int32_t i = 0; i < Count(); ++i) {
    const size_t k = static_cast<size_t>(i);
    const TParameterValue* before = old != nullptr && k < old->Items.size() ? &old->Items[k] : nullptr;
    value->Items.push_back(Items(i)->CaptureValue(before));
    same = same && IdenticalValue(value->Items.back(), *before);
  }
  CaptureExtras(value->Extras, old != nullptr ? &old->Extras : nullptr);
  same = same && IdenticalValues(value->Extras, old->Extras);
  if (same) return *previous;
  value->Revision = NewValueRevision();
  return std::shared_ptr<const TSectionValue>(std::move(value));
}

void TSectionPreset::ApplyValue(const TParameterValue& Value) {
  const auto* v = std::get_if<std::shared_ptr<const TSectionValue>>(&Value);
  if (v == nullptr || !*v || (*v)->Revision == FAppliedRevision) return;
  // Extras first: the chain's layout decides which units its items go to.
  ApplyExtras((*v)->Extras);
  ApplyItems(**v);
  FAppliedRevision = (*v)->Revision;
}

void TSectionPreset::ApplyItems(const TSectionValue& Value) {
  const int32_t n = std::min(Count(), static_cast<int32_t>(Value.Items.size()));
  for (int32_t i = 0; i < n; ++i) Items(i)->ApplyValue(Value.Items[static_cast<size_t>(i)]);
}

bool TSectionPreset::HoldsExtras(const std::vector<TParameterValue>& Extras) const { return Extras.empty(); }

void TSectionPreset::CaptureExtras(std::vector<TParameterValue>&, const std::vector<TParameterValue>*) const {}

void TSectionPreset::ApplyExtras(const std::vector<TParameterValue>&) {}

std::string TSectionPreset::GetTag() const { return "tab section=\"" + SectionName + "\""; }

std::string TSectionPreset::GetXML() const {
  std::string out = "<" + GetTag() + ">\n";
  for (int32_t i = 0; i < Count(); ++i) out += Items(i)->GetXML();
  out += "</tab>\n";
  return out;
}

std::string TSectionPreset::GetXMLPart(const TControlledParameter* Target) const {
  std::string out = "<" + GetTag() + ">\n";
  for (int32_t i = 0; i < Count(); ++i) {
    const TControlledParameter* p = Items(i);
    if (p == Target)
      out += p->GetXML();
    else if (Target != nullptr && p == Target->Owner)
      out += p->GetXMLPart(Target);
  }
  out += "</tab>\n";
  return out;
}

bool TSectionPreset::SetFromXML(const std::string& Text) {
  bool result = true;
  if (Text.empty()) return true;
  std::string text;
  try {
    text.reserve(Text.size());
    for (char c : Text)
      if (c != '\n') text += c;
    text = XMLStripTag(text);
    result = SetItemsFromXML(text);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TSectionPreset.SetFromXML: " + text);
  }
  return result;
}

bool TSectionPreset::SetItemsFromXML(std::string& Content) {
  bool result = true;
  for (int32_t i = 0; i < Count(); ++i) {
    TControlledParameter* p = Items(i);
    const std::string part = XMLGetTagContent(Content, p->GetTag(), false);
    // A preset written before this parameter existed has no element for
    // it: the parameter keeps its value rather than reading an empty text.
    if (part.empty()) continue;
    const size_t at = Content.find(part);
    if (at != std::string::npos) Content.erase(at, part.size());
    if (result) result = p->SetFromXML(part);
    if (!result) ShowMessageProc("Failed to parse:" + part);
  }
  if (!Content.empty()) ShowMessageProc(Content);
  return result;
}

// ---------------------------------------------------------------------------
// TControlledParameterSingle

TControlledParameterSingle::TControlledParameterSingle(TSectionPreset* Owner, TParameterList* List,
                                                       const std::string& Name, float Default)
    : TControlledParameter(Owner, List, Name), Default(Default) {
  SetValue(Default);
}

void TControlledParameterSingle::SetValue(float V) {
  // An unordered comparison counts as equal: a NaN is never stored.
  if (!(V < Value || V > Value)) return;
  Value = V;
  NotifyChange();
}

std::string TControlledParameterSingle::GetXML() const {
  return "<" + Name + ">" + FloatToStrDec6(Value) + "</" + Name + ">\n";
}

bool TControlledParameterSingle::SetFromXML(const std::string& Text) {
  try {
    if (Text.empty()) return true;  // no element: keep the value
    const double v = StrToFloatLoose(ParseEscapedAfterKey(Text, ">"));
    SetValue(static_cast<float>(v));
    if (OnChange) OnChange(this);
    return true;
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TControlledParameterSingle.SetFromXML " + Text);
    return false;
  }
}

bool TControlledParameterSingle::LoadFromStream(std::istream& Stream) {
  char value[4];
  bool wrongTag = false;
  if (!ReadTaggedValue(Stream, ValueTagFloat, value, wrongTag)) {
    ShowMessageProc("Failed to read CPFloat from Stream " + Name);
    return false;
  }
  SetValue(GetFloat32LE(value));
  return true;
}

int32_t TControlledParameterSingle::SaveToStream(std::ostream& Stream) {
  WriteInt32LE(Stream, ValueTagFloat);
  WriteFloat32LE(Stream, Value);
  return 8;
}

bool TControlledParameterSingle::HoldsValue(const TParameterValue& V) const {
  const float* v = std::get_if<float>(&V);
  return v != nullptr && SameFloatBits(*v, Value);
}

TParameterValue TControlledParameterSingle::CaptureValue(const TParameterValue*) const { return Value; }

void TControlledParameterSingle::ApplyValue(const TParameterValue& V) {
  if (const float* v = std::get_if<float>(&V)) Value = *v;
}

// ---------------------------------------------------------------------------
// TControlledParameterInteger

TControlledParameterInteger::TControlledParameterInteger(TSectionPreset* Owner, TParameterList* List,
                                                         const std::string& Name, int32_t Value)
    : TControlledParameter(Owner, List, Name) {
  SetValue(Value);
}

void TControlledParameterInteger::SetValue(int32_t V) {
  if (V == Value) return;
  Value = V;
  NotifyChange();
}

std::string TControlledParameterInteger::GetXML() const {
  return "<" + Name + ">" + std::to_string(Value) + "</" + Name + ">\n";
}

bool TControlledParameterInteger::SetFromXML(const std::string& Text) {
  try {
    if (Text.empty()) return true;  // no element: keep the value
    SetValue(StrToIntLoose(ParseEscapedAfterKey(Text, ">")));
    if (OnChange) OnChange(this);
    return true;
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TControlledParameterInteger.SetFromXML " + Text);
    return false;
  }
}

bool TControlledParameterInteger::LoadFromStream(std::istream& Stream) {
  char value[4];
  bool wrongTag = false;
  if (!ReadTaggedValue(Stream, ValueTagInteger, value, wrongTag)) {
    ShowMessageProc("Failed to read CPInteger from Stream " + Name);
    return false;
  }
  SetValue(GetInt32LE(value));
  return true;
}

int32_t TControlledParameterInteger::SaveToStream(std::ostream& Stream) {
  WriteInt32LE(Stream, ValueTagInteger);
  WriteInt32LE(Stream, Value);
  return 8;
}

bool TControlledParameterInteger::HoldsValue(const TParameterValue& V) const {
  const int32_t* v = std::get_if<int32_t>(&V);
  return v != nullptr && *v == Value;
}

TParameterValue TControlledParameterInteger::CaptureValue(const TParameterValue*) const { return Value; }

void TControlledParameterInteger::ApplyValue(const TParameterValue& V) {
  if (const int32_t* v = std::get_if<int32_t>(&V)) Value = *v;
}
