#pragma once
// Layout of the generated region tables (regiondata.cpp, from data/regions/).

#include <cstddef>
#include <span>

struct RegionRow
{
    const char16_t *code;
    const char16_t *name;
    const char16_t *shortName;   // nullptr when CLDR has none
    const char16_t *variantName; // nullptr when CLDR has none
};

struct RegionTableData
{
    const char16_t *language;
    const RegionRow *rows;
    std::size_t count;
};

extern const RegionTableData kRegionTables[]; // ar ... vi, then "zh" (Traditional)
extern const std::size_t kRegionTableCount;
extern const RegionTableData kSimplifiedChineseRegions;
extern const std::span<const char16_t *const> kIsoCountryCodes; // in code order
