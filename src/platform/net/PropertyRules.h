// The rules of property tables, shared by the relay and the client so both refuse the same writes:
// merging (null removes a key) and the size quotas.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Result.h"
#include "platform/net/NetValue.h"

namespace sk {

void mergeProperties(PropertyTable& into, const PropertyTable& changes);
// The table as it would be after the write, or why the write is refused.
Result<PropertyTable> mergedWithinQuota(const PropertyTable& current, const PropertyTable& changes);
// The lobby-visible part of a room's table.
PropertyTable lobbyProperties(const PropertyTable& table, const std::vector<std::string>& keys);
Status checkLobbyQuota(const PropertyTable& lobbyVisible);

}  // namespace sk
