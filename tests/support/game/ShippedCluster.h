// A relay cluster whose clients load the shipped content: what players' clients load.
#pragma once

#include "support/game/ShippedContent.h"
#include "support/net/Cluster.h"

namespace sk::test {

// `clients` clients on links of `link` (a little delay, jitter and loss unless told), each with the
// shipped content.
inline ClusterOptions shippedCluster(int clients, LinkConditions link = {40, 20, 5}) {
    ClusterOptions o;
    o.clients = clients;
    o.link = link;
    o.content = [](Content& c) { loadShippedContent(c); };
    return o;
}

}  // namespace sk::test
