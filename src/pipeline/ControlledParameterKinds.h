#pragma once
// The parameter kinds that carry more than one number: a curve (an owned
// TEnvelopeDots), a row of switches, a short list of integers and one
// colour-wheel point. Each has its value tag, its stream payload and its
// text element. The grid kind is in ControlledParameterGrid.h.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/ControlledParameters.h"
#include "lut/EnvelopeDots.h"

class TControlledParameterCurve : public TControlledParameter {
public:
  // Kind: 0 identity, 1 flat 0, 2 flat 16384, 3 flat 32767.
  TControlledParameterCurve(TSectionPreset* Owner, TParameterList* List, const std::string& Name, int32_t Kind);
  // Unlinks the curve from the curve editor showing it before freeing it.
  ~TControlledParameterCurve() override;

  const std::unique_ptr<TEnvelopeDots> Dots;

  void SetIsolate(bool Value) override;
  std::string GetTag() const override;
  std::string GetXML() const override;
  bool SetFromXML(const std::string& Text) override;
  bool LoadFromStream(std::istream& Stream) override;
  int32_t SaveToStream(std::ostream& Stream) override;
  std::string ClassName() const override { return "TControlledParameterCurve"; }
  bool HoldsValue(const TParameterValue& Value) const override;
  TParameterValue CaptureValue(const TParameterValue* Previous) const override;
  void ApplyValue(const TParameterValue& Value) override;
};

class TControlledParameterSwitchesArray : public TControlledParameter {
public:
  TControlledParameterSwitchesArray(TSectionPreset* Owner, TParameterList* List, const std::string& Name, int32_t Count,
                                    bool Initial);

  std::vector<bool> Switches;
  std::vector<bool> Flags;  // work flags, stored nowhere

  // No notification.
  void SetSwitch(int32_t Index, bool Value);
  std::string GetTag() const override;
  std::string GetXML() const override;
  bool SetFromXML(const std::string& Text) override;
  // A count that the payload cannot hold is refused, the switches unchanged.
  bool LoadFromStream(std::istream& Stream) override;
  int32_t SaveToStream(std::ostream& Stream) override;
  std::string ClassName() const override { return "TControlledParameterSwitchesArray"; }
  bool HoldsValue(const TParameterValue& Value) const override;
  TParameterValue CaptureValue(const TParameterValue* Previous) const override;
  void ApplyValue(const TParameterValue& Value) override;
};

using TDynamicIntegerArray = std::vector<int32_t>;

class TControlledParameterIntegerArray : public TControlledParameter {
public:
  // Entries start evenly spread over 0..1000.
  TControlledParameterIntegerArray(TSectionPreset* Owner, TParameterList* List, const std::string& Name,
                                   int32_t NumParameters, int32_t MinParameters);

  // Largest count a text may ask for.
  static constexpr int32_t kMaxTextCount = 4096;

  int32_t MinParameters = 0;
  TDynamicIntegerArray Values;
  std::vector<bool> Flags;  // work flags, stored nowhere

  int32_t GetValue(int32_t Index) const;
  // Stores and calls OnChange (the owner is not told).
  void SetValue(int32_t Index, int32_t V);
  std::string GetTag() const override;
  std::string GetXML() const override;
  bool SetFromXML(const std::string& Text) override;
  // A count that the payload cannot hold is refused, the values unchanged.
  bool LoadFromStream(std::istream& Stream) override;
  int32_t SaveToStream(std::ostream& Stream) override;
  std::string ClassName() const override { return "TControlledParameterIntegerArray"; }
  bool HoldsValue(const TParameterValue& Value) const override;
  TParameterValue CaptureValue(const TParameterValue* Previous) const override;
  void ApplyValue(const TParameterValue& Value) override;
};

// Version 1, X, Y, Brightness as little-endian int32.
void SaveCWDotPoint(std::ostream& Stream, const TCWDotPoint& P);
// False (the point unchanged) when the stream ends before the four values.
bool LoadCWDotPoint(std::istream& Stream, TCWDotPoint& P);

class TControlledParameterColorWheel : public TControlledParameter {
public:
  TControlledParameterColorWheel(TSectionPreset* Owner, TParameterList* List, const std::string& Name);

  TCWDotPoint Point;

  std::string GetTag() const override;
  std::string GetXML() const override;
  bool SetFromXML(const std::string& Text) override;
  bool LoadFromStream(std::istream& Stream) override;
  int32_t SaveToStream(std::ostream& Stream) override;
  std::string ClassName() const override { return "TControlledParameterColorWheel"; }
  bool HoldsValue(const TParameterValue& Value) const override;
  TParameterValue CaptureValue(const TParameterValue* Previous) const override;
  void ApplyValue(const TParameterValue& Value) override;
};
