#pragma once
// Every stored setting of the adjustment pipeline is a parameter: a named,
// typed value object. Parameters live in sections, and a section is itself a
// parameter, so sections nest (preset > effect chain > unit > values). The
// tree is written as "^Sec" blocks keyed by ParameterNameHash and as the
// section text of .lux presets. A parameter tells its bound control and its
// owning section about every change of its value.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pipeline/ParameterValues.h"

class TController;
class TControlledParameter;
class TParameterList;
class TSectionPreset;

using TParameterNotifyEvent = std::function<void(TControlledParameter* Sender)>;

// The four-byte tags in front of every binary value: 0xC6 and three letters.
enum : int32_t {
  ValueTagInteger = 0x746E69C6,       // "\xC6int"
  ValueTagFloat = 0x746C66C6,         // "\xC6flt"
  ValueTagIntegerArray = 0x416E69C6,  // "\xC6inA"
  ValueTagSwitchArray = 0x417753C6,   // "\xC6SwA"
  ValueTagGrid = 0x647247C6,          // "\xC6Grd"
  ValueTagCurve = 0x767243C6,         // "\xC6Crv"
  ValueTagColorWheel = 0x6C6857C6,    // "\xC6Whl"
  SectionMagic = 0x6365535E,          // "^Sec"
};

// Length of S, then for each byte: rotate right by 5 and xor the byte.
uint32_t ParameterNameHash(std::string_view S);

class TControlledParameter {
public:
  // Registers in List (when given) and starts not isolated.
  TControlledParameter(TSectionPreset* Owner, TParameterList* List, const std::string& Name,
                       const std::string& ShortName = std::string());
  // Leaves its list and detaches the bound control.
  virtual ~TControlledParameter();
  TControlledParameter(const TControlledParameter&) = delete;
  TControlledParameter& operator=(const TControlledParameter&) = delete;

  const std::string Name;
  const uint32_t NameHash;
  const std::string ShortName;  // at most 15 characters
  TSectionPreset* const Owner;  // not owned, may be nullptr
  TParameterList* List = nullptr;
  uint8_t Isolate = 0;
  int32_t ChangeDepth = 0;
  TController* Controller = nullptr;    // the bound control, not owned
  TParameterNotifyEvent OnChange;       // installed by the bound control
  TParameterNotifyEvent OnOwnerChange;  // on a section: called by its parameters

  virtual void SetIsolate(bool Value);
  // The element name of the text form (a section adds its section name).
  virtual std::string GetTag() const;
  virtual std::string GetXML() const = 0;
  // Sections only: the text of Target and of the sections that lead to it.
  virtual std::string GetXMLPart(const TControlledParameter* Target) const;
  virtual bool SetFromXML(const std::string& Text) = 0;
  virtual bool LoadFromFile(const std::filesystem::path& FileName);
  virtual bool LoadFromStream(std::istream& Stream);
  // Writes the value tag and the value; returns the number of bytes written.
  virtual int32_t SaveToStream(std::ostream& Stream);
  // The class name quoted in reports.
  virtual std::string ClassName() const { return "TControlledParameter"; }

  // ---- values (ParameterValues.h) ----
  // Whether Value, taken from this parameter earlier, is what it holds now.
  virtual bool HoldsValue(const TParameterValue& Value) const = 0;
  // What it holds now; parts that Previous (a value taken from this
  // parameter earlier, or nullptr) holds already are shared with it.
  virtual TParameterValue CaptureValue(const TParameterValue* Previous) const = 0;
  // Takes over a value taken from a parameter of the same kind, telling no
  // control and no owner; a value of another kind changes nothing.
  virtual void ApplyValue(const TParameterValue& Value) = 0;

protected:
  // The change notification after a new value was stored: OnChange, then the
  // owner's OnOwnerChange, unless a notification is already running.
  void NotifyChange();
};

class TParameterList {
public:
  explicit TParameterList(TSectionPreset* Owner) : Owner(Owner) {}
  TParameterList(const TParameterList&) = delete;
  TParameterList& operator=(const TParameterList&) = delete;

  TSectionPreset* const Owner;
  std::vector<TControlledParameter*> Items;  // not owned by the list

  void RegisterParameter(TControlledParameter* P);
  void UnregisterParameter(TControlledParameter* P);
};

class TSectionPreset : public TControlledParameter {
public:
  TSectionPreset(TSectionPreset* Owner, TParameterList* List, const std::string& Name,
                 const std::string& ShortName = std::string());
  // Frees every parameter in its list, last first.
  ~TSectionPreset() override;

  std::string SectionName;

  // The section's own list; it owns every parameter in it.
  TParameterList* Parameters() const { return FParameters.get(); }
  int32_t Count() const;
  TControlledParameter* Items(int32_t I) const;
  int32_t FindParameterByNameHash(uint32_t Hash) const;
  void SetParametersOwnerChange(const TParameterNotifyEvent& Handler);

  // Creates a parameter of kind T owned by this section and listed in it:
  // T's constructor is called as T(this, Parameters(), args...).
  template <class T, class... Args>
  T* CreateParameter(Args&&... args) {
    auto p = std::make_unique<T>(this, Parameters(), std::forward<Args>(args)...);
    return p.release();  // the list holds it now; the destructor frees it
  }

  std::string GetTag() const override;
  std::string GetXML() const override;
  std::string GetXMLPart(const TControlledParameter* Target) const override;
  bool SetFromXML(const std::string& Text) override;
  bool LoadFromStream(std::istream& Stream) override;
  int32_t SaveToStream(std::ostream& Stream) override;
  std::string ClassName() const override { return "TSectionPreset"; }

  // A section's value is a TSectionValue of its parameters' values and its
  // extras. Taking one whose revision the section applied last changes
  // nothing; so a unit or a preset that did not change is skipped whole.
  bool HoldsValue(const TParameterValue& Value) const override;
  TParameterValue CaptureValue(const TParameterValue* Previous) const override;
  void ApplyValue(const TParameterValue& Value) override;
  // The revision of the value the section took over last; 0 while it holds
  // values of its own (it never took one).
  uint64_t AppliedRevision() const { return FAppliedRevision; }

protected:
  // What the section holds beside its parameters. A section that holds
  // nothing else keeps these as they are.
  virtual bool HoldsExtras(const std::vector<TParameterValue>& Extras) const;
  virtual void CaptureExtras(std::vector<TParameterValue>& Extras, const std::vector<TParameterValue>* Previous) const;
  virtual void ApplyExtras(const std::vector<TParameterValue>& Extras);
  // Every parameter in list order takes its item of Value.
  void ApplyItems(const TSectionValue& Value);
  void SetAppliedRevision(uint64_t Revision) { FAppliedRevision = Revision; }

  // The parameter that takes the Occurrence-th item (counted from 0) of a
  // "^Sec" block among the items that carry Hash; -1 when none does. A
  // section's parameters have names of their own, so the base takes the
  // parameter of that hash whatever the occurrence.
  virtual int32_t FindStreamItemTarget(uint32_t Hash, int32_t Occurrence) const;
  // Hands each parameter, in list order, the first element of Content with
  // its tag and removes that element; a failed parameter ends the parsing.
  // What is left of Content is reported. True when every parameter parsed.
  bool SetItemsFromXML(std::string& Content);

private:
  std::unique_ptr<TParameterList> FParameters;
  uint64_t FAppliedRevision = 0;
};

class TControlledParameterSingle : public TControlledParameter {
public:
  TControlledParameterSingle(TSectionPreset* Owner, TParameterList* List, const std::string& Name, float Default);

  float Value = 0.0f;
  float Default = 0.0f;

  void SetValue(float V);
  std::string GetXML() const override;
  bool SetFromXML(const std::string& Text) override;
  bool LoadFromStream(std::istream& Stream) override;
  int32_t SaveToStream(std::ostream& Stream) override;
  std::string ClassName() const override { return "TControlledParameterSingle"; }
  bool HoldsValue(const TParameterValue& Value) const override;
  TParameterValue CaptureValue(const TParameterValue* Previous) const override;
  void ApplyValue(const TParameterValue& Value) override;
};

class TControlledParameterInteger : public TControlledParameter {
public:
  TControlledParameterInteger(TSectionPreset* Owner, TParameterList* List, const std::string& Name, int32_t Value);

  int32_t Value = 0;

  void SetValue(int32_t V);
  bool GetBoolean() const { return Value > 0; }
  void SetBoolean(bool B) { SetValue(B ? 1 : 0); }
  std::string GetXML() const override;
  bool SetFromXML(const std::string& Text) override;
  bool LoadFromStream(std::istream& Stream) override;
  int32_t SaveToStream(std::ostream& Stream) override;
  std::string ClassName() const override { return "TControlledParameterInteger"; }
  bool HoldsValue(const TParameterValue& Value) const override;
  TParameterValue CaptureValue(const TParameterValue* Previous) const override;
  void ApplyValue(const TParameterValue& Value) override;
};
