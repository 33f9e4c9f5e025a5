#pragma once
// Fakes of the platform for tests: a clock the test advances, a port the test feeds and
// reads, a local keyboard the test presses, and an in-memory screen.
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "platform/key_stream.h"
#include "platform/platform.h"

namespace mx::test {

class FakeClock : public Clock {
public:
    uint32_t Ticks() override { return ticks; }
    std::string DateText() override { return date; }
    std::string TimeText() override { return time; }
    int64_t UnixSeconds() override { return unixSeconds; }
    void Advance(uint32_t n) { ticks = TicksAfter(ticks, n); }
    uint32_t ticks = 1000;
    std::string date = "06-15-2026";
    std::string time = "12:00:00";
    int64_t unixSeconds = 1781524800;  // 2026-06-15 12:00:00 UTC; tests move it themselves
};

/// The caller's connection in memory.  What the test feeds are the bytes a terminal sends;
/// they are decoded into keys as the real back ends decode them (platform/key_stream.h), the
/// end of what was fed counting as a pause.  `input` holds the bytes not decoded yet.
class FakePort : public Port {
public:
    void Feed(std::string_view bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); }
    void HangUp() { lost = true; }
    /// Everything sent so far; Take() also forgets it.
    const std::string& Sent() const { return sent; }
    std::string Take() {
        std::string out;
        out.swap(sent);
        return out;
    }

    void FlushInput() override {
        input.clear();
        keys.Clear();
    }
    bool CharsWaiting() override { return !lost && decodeKey(); }
    uint8_t ReadChar() override {
        while (true) {
            const std::string key = ReadKey();
            if (key.empty()) return 0;
            if (key[0] != '\0') return static_cast<uint8_t>(key[0]);
        }
    }
    std::string ReadKey() override {
        if (lost || !decodeKey()) return {};
        return keys.TakeKey();
    }
    void SendText(std::string_view bytes) override {
        if (!lost) sent.append(bytes);
    }
    void SetDtr(bool on) override { dtrLog += on ? '1' : '0'; }
    void SetCarrierWatch(int mode) override { watch = mode; }
    void Close() override { closed = true; }
    std::string Notice() const override { return "Fake port"; }
    bool CarrierLost() const override { return lost; }
    int CallerRows() override { return rows; }

    std::deque<char> input;
    KeyStream keys{std::chrono::milliseconds(100), 64 * 1024, Charset::Cp437};
    std::string sent;
    std::string dtrLog;
    int watch = 0;
    int rows = 0;
    bool lost = false;
    bool closed = false;

private:
    // Decodes bytes until a key is there or nothing is left; the end of the input is a pause.
    bool decodeKey() {
        while (keys.Empty() && !input.empty()) {
            keys.Feed(static_cast<uint8_t>(input.front()), KeyStream::Clock::time_point{});
            input.pop_front();
        }
        if (keys.Empty()) keys.ExpireNow();
        return !keys.Empty();
    }
};

class FakeKeyboard : public Keyboard {
public:
    void Press(std::string key) { keys.push_back(std::move(key)); }
    std::string ReadKey() override {
        if (keys.empty()) return {};
        std::string k = keys.front();
        keys.pop_front();
        return k;
    }
    std::deque<std::string> keys;
};

/// A platform in memory.  By default idle() advances the clock to the deadline it is given
/// when no input waits; scenario tests that share one clock between nodes turn that off.
class FakePlatform : public Platform {
public:
    explicit FakePlatform(std::shared_ptr<FakeClock> sharedClock = nullptr)
        : clockPtr(sharedClock ? sharedClock : std::make_shared<FakeClock>()) {}

    Clock& clock() override { return *clockPtr; }
    Port& port() override { return portOpened ? static_cast<Port&>(fakePort) : nullPort; }
    Port& openPort(const PortSettings& settings) override {
        portOpened = settings.port != 0 || useFakePortInLocalMode;
        openedWith = settings;
        return port();
    }
    Keyboard& keyboard() override { return fakeKeyboard; }
    ScreenModel& screen() override { return model; }
    int screenRows() override { return model.Rows(); }
    void idle(uint32_t maxTicks) override {
        ++idleCalls;
        if (!advanceOnIdle || maxTicks == 0) return;
        if (fakePort.CharsWaiting() || !fakeKeyboard.keys.empty()) return;
        clockPtr->Advance(maxTicks);
    }
    void watchFiles(const std::vector<std::string>& paths) override { watched = paths; }
    bool takeFileClosed() override {
        const bool closed = fileClosed;
        fileClosed = false;
        return closed;
    }
    std::string getEnv(const std::string& name) override {
        auto it = env.find(name);
        return it == env.end() ? std::string() : it->second;
    }
    void beep() override { ++beeps; }
    bool localConsole() override { return consoleAttached; }
    void reportError(const std::string& text) override { errors += text + "\n"; }
    void writeOut(const std::string& text) override { out += text; }

    FakeClock& fakeClock() { return *clockPtr; }

    std::shared_ptr<FakeClock> clockPtr;
    FakePort fakePort;
    NullPort nullPort;
    FakeKeyboard fakeKeyboard;
    ScreenModel model;
    PortSettings openedWith;
    bool portOpened = false;
    bool useFakePortInLocalMode = false;
    bool advanceOnIdle = true;
    // False: the shared files are as on a network share (reads of the ring's head lock).
    bool seesAllChanges = true;
    bool watchSeesAllChanges() const override { return seesAllChanges; }
    bool consoleAttached = false;
    bool fileClosed = false;           // takeFileClosed's next answer: a node's process has ended
    std::vector<std::string> watched;  // the files watchFiles named last (the doorbells)
    int idleCalls = 0;
    int beeps = 0;
    std::map<std::string, std::string> env;
    std::string errors;
    std::string out;
};

}  // namespace mx::test
