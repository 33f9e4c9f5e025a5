/*
 * Stores feed lines and page views under one mutex and wakes the waiting streams once it is
 * released. Lines of all feeds share one rising sequence number, while `stateVersion` rises only
 * when the sysop's state differs.
 */
#include "web/web_feed.h"

#include "util/strings.h"

namespace mx {

void WebFeed::Add(Feed feed, uint32_t at, const std::string& runsJson) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        const uint64_t seq = nextSeq++;
        lines.push_back({seq, feed,
                         "{\"seq\":" + Dec(static_cast<long long>(seq)) + ",\"at\":" +
                             Dec(static_cast<long long>(at)) + ",\"runs\":" + runsJson + "}"});
        size_t same = 0;
        for (const FeedLine& l : lines) same += l.feed == feed;
        // Each call adds one line, so removing one is enough. It is the oldest of the same feed: a
        // busy feed never pushes out another's lines.
        if (same > kKeptLines) {
            for (auto it = lines.begin(); it != lines.end(); ++it)
                if (it->feed == feed) {
                    lines.erase(it);
                    break;
                }
        }
    }
    changed.notify_all();
}

void WebFeed::Publish(std::string state, std::string publicJsonText, std::string publicHtmlText) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        publicJson = std::move(publicJsonText);
        publicHtml = std::move(publicHtmlText);
        if (state != stateJson) {
            stateJson = std::move(state);
            ++stateVersion;
            wake = true;
        }
    }
    if (wake) changed.notify_all();
}

}  // namespace mx
