#pragma once
// The sysop's orders from the web view: the messages a sysop's node sends for BROADCAST,
// HAIL, DROP, ZAP and EVAC, sent under the web view's node and the sysop's login name, each
// logged as a sysop's command is ("Sysop command: /ZAP 3"), with who gave it from where.
// Every node acts on them as on a sysop's node's: a broadcast is shown everywhere, a hailed
// node answers the web view's node, a dropped or zapped node ends its visit, an evacuation
// ends every visit.  The web view itself is no visit: it shows its own orders and goes on.
#include <optional>
#include <string>
#include <string_view>

#include "files/message_ring.h"

namespace mx {

struct Board;

enum class SysopOrder { Broadcast, Hail, Drop, Zap, Evac };

struct OrderRequest {
    SysopOrder order = SysopOrder::Broadcast;
    int node = 0;       // Hail, Drop, Zap
    std::string text;   // Broadcast: CP437, as a node would send it
    std::string sysop;  // the login name (the messages' sender handle)
    std::string from;   // the browser's address, for the log
};

/// The order a form names ("broadcast", "hail", "drop", "zap", "evac").
std::optional<SysopOrder> OrderNamed(std::string_view word);
/// The longest broadcast: what a message's text holds behind the type word and its mark.
size_t LongestBroadcast();

/// Empty when the order can be carried out as it stands, otherwise one line saying why not.
std::string CheckOrder(const Board& b, const OrderRequest& request);
/// Sends the order's message and logs it (CheckOrder must have said yes); returns one line
/// for the page saying what was done.
std::string CarryOutOrder(Board& b, const OrderRequest& request);

}  // namespace mx
