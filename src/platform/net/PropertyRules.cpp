// Property merging and quotas.
#include "platform/net/PropertyRules.h"

#include "platform/core/Str.h"
#include "platform/net/NetLimits.h"
#include "platform/net/WireCodec.h"

namespace sk {

// Merges property changes into a table and checks tables against the quotas. A null value removes
// its key, and removing an absent key does nothing; other values add or replace.
void mergeProperties(PropertyTable& into, const PropertyTable& changes) {
    for (auto& [k, v] : changes) {
        if (std::holds_alternative<std::monostate>(v))
            into.erase(k);
        else
            into[k] = v;
    }
}

Result<PropertyTable> mergedWithinQuota(const PropertyTable& current, const PropertyTable& changes) {
    // Works on a copy, so a refused write leaves current as it was. The limits apply to the merged
    // table: at the key limit, a change that removes one key and adds another still passes the key
    // check.
    PropertyTable merged = current;
    mergeProperties(merged, changes);
    if (merged.size() > netlimits::kMaxTableKeys)
        return fail(str("more than ", netlimits::kMaxTableKeys, " properties"));
    if (encodedSize(merged) > netlimits::kMaxTableBytes)
        return fail(str("properties would take more than ", netlimits::kMaxTableBytes, " bytes"));
    return merged;
}

PropertyTable lobbyProperties(const PropertyTable& table, const std::vector<std::string>& keys) {
    PropertyTable out;
    // Keys missing from the table are left out.
    for (auto& key : keys)
        if (auto it = table.find(key); it != table.end()) out[key] = it->second;
    return out;
}

Status checkLobbyQuota(const PropertyTable& lobbyVisible) {
    if (encodedSize(lobbyVisible) > netlimits::kMaxLobbyPropertyBytes)
        return fail(str("lobby-visible properties would take more than ", netlimits::kMaxLobbyPropertyBytes,
                        " bytes"));
    return {};
}

}  // namespace sk
