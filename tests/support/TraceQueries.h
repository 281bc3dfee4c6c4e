#pragma once
// Questions tests ask of a trace: when something first happened, how often, and what a stored
// key was set to.
#include <string>
#include <vector>

#include "engine/core/Trace.h"

namespace testsupport {

/// Time ("t") of the first record of `kind` after `after` whose name, text or key is `name`;
/// -1 when there is none.
inline double TimeOf(const std::vector<engine::Json>& records, const std::string& kind, const std::string& name,
                     double after = -1) {
    for (auto& r : records) {
        if (r.value("kind", "") != kind || r.value("t", 0.0) <= after) continue;
        for (const char* f : {"name", "text", "key"})
            if (r.contains(f) && r[f].is_string() && r[f].get<std::string>() == name) return r["t"].get<double>();
    }
    return -1;
}

/// Records of `kind` whose `field` equals `value`.
inline int Count(const std::vector<engine::Json>& records, const std::string& kind, const std::string& field,
                 const engine::Json& value) {
    int n = 0;
    for (auto& r : records)
        if (r.value("kind", "") == kind && r.contains(field) && r[field] == value) ++n;
    return n;
}

/// The values written to the stored key `key`, in order.
inline std::vector<engine::Json> PrefWrites(const std::vector<engine::Json>& records, const std::string& key) {
    std::vector<engine::Json> out;
    for (auto& r : records)
        if (r.value("kind", "") == "pref" && r.value("key", "") == key) out.push_back(r["value"]);
    return out;
}

}  // namespace testsupport
