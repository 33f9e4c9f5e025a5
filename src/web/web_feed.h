#pragma once
// What the board's thread of the web view hands the server's threads: the latest views of
// the board, the lines as they come (MAIN's, all traffic, the web view's own notices), and
// the sysop's orders going the other way.  One mutex guards it all; a condition wakes the
// event streams when something new is there.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "web/sysop_orders.h"

namespace mx {

enum class Feed { Main, Debug, Notice };

struct FeedLine {
    uint64_t seq = 0;
    Feed feed = Feed::Main;
    std::string json;  // {"seq":..,"at":..,"runs":[...]}
};

struct PendingOrder {
    OrderRequest request;
    std::promise<std::string> done;  // what was done, or why not ("!" in front)
};

class WebFeed {
public:
    /// The lines of each feed kept for a page that opens.
    static constexpr size_t kKeptLines = 100;

    std::mutex mutex;
    std::condition_variable changed;

    // Guarded by mutex:
    uint64_t stateVersion = 0;
    std::string stateJson = "{}", publicJson = "{\"count\":0,\"callers\":[]}", publicHtml;
    std::deque<FeedLine> lines;  // every feed, oldest first; kKeptLines of each at most
    uint64_t nextSeq = 1;
    std::deque<std::shared_ptr<PendingOrder>> orders;
    std::deque<std::string> logLines;  // for the web view's log, written by the board's thread
    bool stopping = false;

    /// Adds a line (the mutex not held) and wakes the streams.
    void Add(Feed feed, uint32_t at, const std::string& runsJson);
    /// Publishes new views (the mutex not held); streams are woken when the sysop's changed.
    void Publish(std::string state, std::string publicJsonText, std::string publicHtmlText);
};

}  // namespace mx
