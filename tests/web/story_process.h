#pragma once
// A browser story (a Node.js script driving headless chromium) run beside a test: the story
// writes "@do WORD ARGUMENT..." when it needs the board to do something and waits for the
// test's answer on its standard input ("ok" or "fail WHY"); every other line it writes is
// kept for the failure message.  It ends with exit code 0 when every check held.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mx::test {

class StoryProcess {
public:
    StoryProcess(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env);
    ~StoryProcess();
    StoryProcess(const StoryProcess&) = delete;
    StoryProcess& operator=(const StoryProcess&) = delete;

    /// The next "@do" request (without "@do "), or nothing once the story has ended or
    /// `timeout` has passed.
    std::optional<std::string> NextRequest(std::chrono::milliseconds timeout);
    void Answer(const std::string& line);
    /// The exit code once the story has ended within the time; -1 otherwise (it is killed).
    int Wait(std::chrono::milliseconds timeout);
    /// Everything the story wrote, for failure messages.
    const std::string& Transcript() const { return transcript_; }

private:
    bool readSome(std::chrono::milliseconds timeout);

    int pid_ = -1, in_ = -1, out_ = -1;
    std::string buffer_, transcript_;
    std::optional<int> exit_;
};

}  // namespace mx::test
