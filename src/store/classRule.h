#pragma once
#include <cstdint>

namespace Jet { class Recordset; }

// A public class kept for the component's interface. Every member is empty: the properties read 0
// or false, and writing Copy or calling the two loaders does nothing.
class classRule
{
public:
    int32_t ID() const { return 0; }
    int32_t ActionCount() const { return 0; }
    bool Copy() const { return false; }
    void setCopy(bool bCopy) { (void)bCopy; }
    void LoadRule(int32_t lID) { (void)lID; }
    void LoadRuleFromRS(Jet::Recordset* oRS) { (void)oRS; }
};
