// Writes the region-name tables from the CLDR territory names of the ICU on this
// machine. Run once through tools/l10n/extract-regions; the output is committed, so the
// app's names never depend on the ICU it meets at run time.
//
//   extract_regions OUT_DIR
//
// OUT_DIR/<table>.json: {"CODE": {"name": ..., "short": ..., "variant": ...}} for every
// CLDR territory code the language names (ZZ, "unknown region", left out), tables
// ar ... vi, "zh" (Traditional, CLDR zh_Hant) and "zh_Hans" (Simplified, CLDR zh).
// OUT_DIR/iso3166.json: ICU's ISO 3166-1 alpha-2 list, less the CLDR-only codes DG, EA,
// IC and XK that it carries.

#include <unicode/uloc.h>
#include <unicode/ures.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// ICU's own name for the region tree of its data (uresimp.h is not installed).
const char *const kRegionTree = U_ICUDATA_NAME "-region";

std::string utf8(const UChar *s, int32_t len)
{
    std::string out(static_cast<size_t>(len) * 4 + 1, '\0');
    int32_t n = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &n, s, len, &status);
    out.resize(U_SUCCESS(status) ? static_cast<size_t>(n) : 0);
    return out;
}

std::string json(const std::string &s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// code -> name from one table ("Countries", "Countries%short", ...) of a locale, with
// ICU's locale fallback but not to root, whose entries are no names.
std::map<std::string, std::string> readTable(const char *locale, const char *table)
{
    std::map<std::string, std::string> out;
    // Walk the chain of locales by hand so each entry comes from the nearest one.
    std::vector<std::string> chain;
    for (std::string loc = locale; !loc.empty() && loc != "root";) {
        chain.push_back(loc);
        UErrorCode st = U_ZERO_ERROR;
        UResourceBundle *b = ures_openDirect(kRegionTree, loc.c_str(), &st);
        std::string parent;
        if (U_SUCCESS(st)) {
            int32_t len = 0;
            UErrorCode ps = U_ZERO_ERROR;
            const UChar *p = ures_getStringByKey(b, "%%Parent", &len, &ps);
            if (U_SUCCESS(ps))
                parent = utf8(p, len);
            ures_close(b);
        }
        if (parent.empty()) {
            auto cut = loc.rfind('_');
            parent = cut == std::string::npos ? std::string() : loc.substr(0, cut);
        }
        loc = parent;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        UErrorCode st = U_ZERO_ERROR;
        UResourceBundle *b = ures_openDirect(kRegionTree, it->c_str(), &st);
        if (U_FAILURE(st))
            continue;
        UResourceBundle *t = ures_getByKey(b, table, nullptr, &st);
        if (U_SUCCESS(st)) {
            while (ures_hasNext(t)) {
                UErrorCode es = U_ZERO_ERROR;
                const char *key = nullptr;
                int32_t len = 0;
                const UChar *s = ures_getNextString(t, &len, &key, &es);
                if (U_SUCCESS(es) && key)
                    out[key] = utf8(s, len);
            }
        }
        ures_close(t);
        ures_close(b);
    }
    return out;
}

bool writeTable(const std::string &path, const char *locale)
{
    const auto names = readTable(locale, "Countries");
    const auto shorts = readTable(locale, "Countries%short");
    const auto variants = readTable(locale, "Countries%variant");
    std::ofstream f(path);
    f << "{\n";
    bool first = true;
    for (const auto &[code, name] : names) {
        if (code == "ZZ")
            continue;
        f << (first ? "" : ",\n") << "  " << json(code) << ": {\"name\": " << json(name);
        if (auto s = shorts.find(code); s != shorts.end())
            f << ", \"short\": " << json(s->second);
        if (auto v = variants.find(code); v != variants.end())
            f << ", \"variant\": " << json(v->second);
        f << "}";
        first = false;
    }
    f << "\n}\n";
    std::cout << path << ": " << names.size() - names.count("ZZ") << " regions (" << locale << ")\n";
    return bool(f);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: extract_regions OUT_DIR\n";
        return 2;
    }
    const std::string dir = argv[1];
    const char *languages[] = {"ar", "bn", "de", "en", "es", "fa", "fil", "fr", "hi", "id", "it", "ja", "jv",
                               "km", "ko", "ms", "my", "pt", "ru", "ta", "te", "th", "tr", "ur", "vi"};
    bool ok = true;
    for (const char *l : languages)
        ok &= writeTable(dir + "/" + l + ".json", l);
    ok &= writeTable(dir + "/zh.json", "zh_Hant");
    ok &= writeTable(dir + "/zh_Hans.json", "zh");

    const std::set<std::string> notIso = {"DG", "EA", "IC", "XK"};
    std::ofstream f(dir + "/iso3166.json");
    f << "[";
    int count = 0;
    for (const char *const *c = uloc_getISOCountries(); *c; ++c) {
        if (notIso.count(*c))
            continue;
        f << (count ? ", " : "") << json(*c);
        if (++count % 16 == 0)
            f << "\n ";
    }
    f << "]\n";
    std::cout << dir << "/iso3166.json: " << count << " codes, ICU " << U_ICU_VERSION << "\n";
    return ok && f ? 0 : 1;
}
