/*
 * Turns a sysop's order from the web into a log line and a message to the board's nodes.
 * OrderNamed finds the order for a form's word, CheckOrder says whether it can be carried out, and
 * CarryOutOrder logs and sends it without checking again. One table ties each order to its form
 * word, its logged word and its control type, so a new order needs a row there as well as a case
 * in CarryOutOrder.
 */
#include "web/sysop_orders.h"

#include "files/board.h"
#include "files/chat_line.h"
#include "files/control_message.h"
#include "files/log.h"
#include "files/node_table.h"
#include "util/strings.h"
#include "web/shown_text.h"

namespace mx {
namespace {

struct OrderRow {
    SysopOrder order;
    std::string_view form;
    std::string_view word;
    Control type;
};

const OrderRow kOrders[] = {
    {SysopOrder::Broadcast, "broadcast", "BROADCAST", Control::Broadcast},
    {SysopOrder::Hail, "hail", "HAIL", Control::Hail},
    {SysopOrder::Drop, "drop", "DROP", Control::DropUser},
    {SysopOrder::Zap, "zap", "ZAP", Control::RemoveUser},
    {SysopOrder::Evac, "evac", "EVAC", Control::Evac},
};

// Each order has a row; the first one is returned only to give the reference something to refer
// to.
const OrderRow& rowOf(SysopOrder order) {
    for (const OrderRow& row : kOrders)
        if (row.order == order) return row;
    return kOrders[0];
}

// The orders aimed at a single node. For the others `node` is neither checked nor used, and the
// message goes out with target 0.
bool takesNode(SysopOrder order) {
    return order == SysopOrder::Hail || order == SysopOrder::Drop || order == SysopOrder::Zap;
}

}  // namespace

std::optional<SysopOrder> OrderNamed(std::string_view word) {
    for (const OrderRow& row : kOrders)
        if (row.form == word) return row.order;
    return std::nullopt;
}

// The control text built without an argument is the part each broadcast spends on its type; the
// rest of the width is left for words.
size_t LongestBroadcast() { return kMessageTextWidth - ControlText(Control::Broadcast).size(); }

std::string CheckOrder(const Board& b, const OrderRequest& request) {
    if (takesNode(request.order) && !ValidNode(b, request.node))
        return "node " + Dec(request.node) + " is not a node of this installation (1 to " +
               Dec(b.Cfg.MaxNodes) + ")";
    if (takesNode(request.order) && request.node == b.Node)
        return "node " + Dec(request.node) + " is the web view's own";
    if (request.order == SysopOrder::Broadcast) {
        if (Trim(request.text).empty()) return "a broadcast needs a text";
        // Measured before trimming, so spaces at the ends count too; CarryOutOrder sends the
        // trimmed text, which can only be shorter.
        if (request.text.size() > LongestBroadcast())
            return "a broadcast holds at most " + Dec(static_cast<long long>(LongestBroadcast())) +
                   " characters";
    }
    return {};
}

std::string CarryOutOrder(Board& b, const OrderRequest& request) {
    const OrderRow& row = rowOf(request.order);
    std::string argument;
    int16_t target = 0;
    if (request.order == SysopOrder::Broadcast) {
        argument = Trim(request.text);
    } else if (takesNode(request.order)) {
        // The narrowing relies on CheckOrder having found the node valid.
        target = static_cast<int16_t>(request.node);
    }
    // Logged as "/ZAP 3" for a node and as "/EVAC" alone, with no space behind it, when there is
    // nothing to add.
    const std::string typed = takesNode(request.order) ? Dec(request.node) : argument;
    LogLine(b, "Sysop command: /" + std::string(row.word) + (typed.empty() ? "" : " " + typed) +
                   " (" + request.sysop + " in the web view, from " + request.from + ")");
    // As a sysop's node in MAIN sends them: HAIL to room 0, the others to the sender's room.
    const Speaker web{b.Node, 0, request.sysop, ' '};
    SendMessage(b, web, ControlText(row.type, argument), target, 0);
    switch (request.order) {
        case SysopOrder::Broadcast:
            // The argument is CP437 for the ring, but the answer goes to a page and must be UTF-8.
            return "Broadcast sent: " + Utf8Of(argument);
        case SysopOrder::Hail:
            return "Node " + Dec(request.node) + " hailed";
        case SysopOrder::Drop:
            return "Node " + Dec(request.node) + " dropped";
        case SysopOrder::Zap:
            return "Node " + Dec(request.node) + " zapped";
        case SysopOrder::Evac:
            return "Evacuation ordered";
    }
    return {};
}

}  // namespace mx
