// Delivery latency, path beside path in the same rounds (delivery_paths.h): each round sends
// one line on every chosen path, in an order shuffled anew each round, so that the machine's
// noise falls on every path alike.  Murmurix's figure on each transport is set against the
// floor of its shape on the same transport (two relay processes joined by a Unix socket), and
// the CPU its two nodes spend per delivered message against ngircd's per relayed message.
#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <stdexcept>

#include "benchmarks.h"
#include "delivery_paths.h"
#include "proc_stats.h"

namespace mx::bench {
namespace {

std::string probeText(int round) {
    char text[32];
    std::snprintf(text, sizeof text, "latency probe %06d", round);
    return text;
}

const std::map<std::string, std::string>& labels() {
    static const std::map<std::string, std::string> l = {
        {path::kDeliveryTcp, "delivery, TCP callers: Enter on A to the whole line on B"},
        {path::kDeliveryPty, "delivery, pty callers: Enter on A to the whole line on B"},
        {path::kRelayOne, "TCP -> 1 relay process -> TCP (a chat server's shape)"},
        {path::kRelayTwo, "TCP -> process -> Unix socket -> process -> TCP"},
        {path::kRelayTwoPty, "pty -> process -> Unix socket -> process -> pty"},
        {path::kUnixPing, "Unix socket ping to a 2nd process and back"},
        {path::kNgircd, "ngircd, 2 raw clients in one channel"},
    };
    return l;
}

// The CPU accounts of a path's processes, summed.
CpuTime total(const std::vector<pid_t>& pids) {
    CpuTime sum;
    for (pid_t p : pids)
        if (auto t = ReadCpu(p)) {
            sum.statSeconds += t->statSeconds;
            sum.schedSeconds += t->schedSeconds;
            sum.waitSeconds += t->waitSeconds;
            sum.slices += t->slices;
        }
    return sum;
}

struct Timed {
    std::string name;   // the path's name; "<name>@against" for the other build's nodes
    std::string label;  // what the report calls it
    std::unique_ptr<DeliveryPath> path = nullptr;
    std::string why = "";  // why it is not measured
    std::vector<double> samples = {};
    int lost = 0;
    CpuTime before = {}, after = {};                       // all its processes together
    std::vector<CpuTime> eachBefore = {}, eachAfter = {};  // process by process

    bool measured() const { return path && !samples.empty(); }
    Summary summary() const { return Summarize(samples); }
    int delivered() const { return static_cast<int>(samples.size()); }
    // Per delivered message, in microseconds.
    double per(double seconds) const { return delivered() ? seconds * 1e6 / delivered() : 0; }
};

bool isMurmurix(const std::string& name) {
    return name.rfind(path::kDeliveryTcp, 0) == 0 || name.rfind(path::kDeliveryPty, 0) == 0;
}

class Rows {
public:
    Rows(Report& report, std::vector<Timed>& timed) : report_(report), timed_(timed) {}

    Timed* find(const std::string& name) {
        for (Timed& t : timed_)
            if (t.name == name) return &t;
        return nullptr;
    }

    // Murmurix on one transport against its floor and the other baselines.
    void delivery(const std::string& name, const std::string& floor,
                  const std::vector<std::string>& others) {
        Timed* mine = find(name);
        if (!mine) return;
        used_.insert(name);
        const Summary value = mine->summary();
        std::vector<Row> out;
        auto baseline = [&](const std::string& base, bool target) {
            Timed* b = find(base);
            if (!b) return;
            used_.insert(base);
            const bool ok = b->measured();
            Row r{"", "", value, b->label + (ok ? "" : ": not measured"),
                  ok ? b->summary() : Summary{}};
            if (target) {
                r.target = "p50 <= 1.10x, p99 <= 1.3x";
                r.verdict = Within(value, r.base, 1.10, 1.30);
            }
            out.push_back(r);
        };
        baseline(floor, true);
        for (const std::string& o : others) baseline(o, false);
        if (Timed* against = find(name + "@against")) {
            used_.insert(against->name);
            out.push_back({"", "", value, against->label, against->summary()});
        }
        if (out.empty()) out.push_back({"", "", value});
        out[0].figure = mine->label + " (2 nodes, /dev/shm)";
        out[0].unit = "us";
        for (const Row& r : out) report_.Add(r);
    }

    // CPU of both nodes per delivered message over the whole run, against ngircd's.  It is
    // utime+stime, taken from schedstat's nanoseconds: /proc/<pid>/stat has the same sum in
    // 10 ms ticks, too coarse for a few seconds of CPU (the notes show it beside).
    void cpu(const std::string& name, const std::string& transport) {
        Timed* mine = find(name);
        if (!mine || !mine->measured()) return;
        const Summary value = One(mine->per(mine->after.schedSeconds - mine->before.schedSeconds));
        Timed* irc = find(path::kNgircd);
        Row r{"CPU per delivered message, both nodes, " + transport + " callers", "us", value};
        if (irc && irc->measured()) {
            r.baseline = "ngircd per relayed message";
            r.base = One(irc->per(irc->after.schedSeconds - irc->before.schedSeconds));
        } else {
            r.baseline = "ngircd per relayed message: not measured";
        }
        r.target = "<= ngircd";
        r.verdict = AtMost(value, r.base);
        report_.Add(r);
        if (Timed* against = find(name + "@against"); against && against->measured())
            report_.Add(
                {"", "", value, against->label,
                 One(against->per(against->after.schedSeconds - against->before.schedSeconds))});
    }

    // Paths that were timed but are no row's baseline get rows of their own.
    void rest() {
        for (Timed& t : timed_) {
            if (used_.count(t.name)) continue;
            if (t.measured())
                report_.Add({t.label, "us", t.summary(), "", {}, "", Verdict::None});
            else
                report_.Add({t.label + ": not measured", "", {}, "", {}, "", Verdict::None});
        }
    }

private:
    Report& report_;
    std::vector<Timed>& timed_;
    std::set<std::string> used_;
};

void notes(Report& report, const std::vector<Timed>& timed, int rounds) {
    for (const Timed& t : timed) {
        if (!t.path) {
            report.Note(t.label + ": not measured: " + t.why);
            continue;
        }
        if (t.lost)
            report.Note(t.label + ": " + std::to_string(t.lost) + " of " + std::to_string(rounds) +
                        " lines did not arrive within 2 s");
        if (!t.measured()) continue;
        const double sched = t.after.schedSeconds - t.before.schedSeconds;
        const double stat = t.after.statSeconds - t.before.statSeconds;
        char text[320];
        std::snprintf(text, sizeof text,
                      "%s: %.1f us CPU per message (%.0f ms in all; /proc/PID/stat's ticks: "
                      "%.0f ms), %.1f us waiting for a CPU, %.2f times on a CPU, %zu processes",
                      t.label.c_str(), t.per(sched), sched * 1000, stat * 1000,
                      t.per(t.after.waitSeconds - t.before.waitSeconds),
                      (t.after.slices - t.before.slices) / t.delivered(), t.path->Pids().size());
        std::string line = text;
        // Process by process (node A, node B; the relays in the order a line passes them).
        for (size_t i = 0; i < t.eachAfter.size() && t.eachAfter.size() > 1; ++i) {
            const CpuTime &b = t.eachBefore[i], &a = t.eachAfter[i];
            std::snprintf(text, sizeof text, "%s%c: %.1f us, %.2f times", i ? "; " : " (",
                          static_cast<char>('A' + i), t.per(a.schedSeconds - b.schedSeconds),
                          (a.slices - b.slices) / t.delivered());
            line += text;
            if (i + 1 == t.eachAfter.size()) line += ")";
        }
        const double send = t.path->SendCpuSeconds();
        if (send >= 0) {
            std::snprintf(text, sizeof text,
                          "; %.1f us of it from Enter until both nodes are quiet (the rest: the "
                          "typed line and its echo)",
                          t.per(send));
            line += text;
        }
        report.Note(line);
    }
}

}  // namespace

void DeliveryBench(Report& report, const Options& options) {
    std::vector<Timed> timed;
    for (const std::string& name : DeliveryPathNames()) {
        if (!options.paths.count(name)) continue;
        timed.push_back({name, labels().at(name)});
        if (isMurmurix(name) && !options.against.empty())
            timed.push_back({name + "@against", name + ", nodes of " + options.againstName});
    }
    if (timed.empty()) return;
    for (Timed& t : timed) {
        Progress("delivery: setting up " + t.name);
        const bool other = t.name.find('@') != std::string::npos;
        try {
            t.path = MakeDeliveryPath(t.name.substr(0, t.name.find('@')),
                                      other ? options.against : BinaryDir());
        } catch (const std::exception& e) {
            t.why = e.what();
            // Murmurix that cannot start is a fault; a baseline that cannot is only missing.
            if (isMurmurix(t.name)) report.Failure(t.name + ": " + t.why);
        }
    }

    const int rounds = options.deliveryRounds;
    std::vector<Timed*> order;
    for (Timed& t : timed)
        if (t.path) {
            order.push_back(&t);
            t.before = total(t.path->Pids());
            for (pid_t p : t.path->Pids()) t.eachBefore.push_back(total({p}));
        }
    std::mt19937 shuffle(15);
    bool broken = false;
    for (int round = 1; round <= rounds && !broken; ++round) {
        if (round % 250 == 0) Progress("delivery: round " + std::to_string(round));
        std::shuffle(order.begin(), order.end(), shuffle);
        const std::string text = probeText(round);
        for (Timed* t : order) {
            try {
                if (auto us = t->path->Deliver(text))
                    t->samples.push_back(*us);
                else
                    ++t->lost;
            } catch (const std::exception& e) {
                report.Failure(e.what());
                broken = true;
                break;
            }
        }
    }
    for (Timed* t : order) {
        t->after = total(t->path->Pids());
        for (pid_t p : t->path->Pids()) t->eachAfter.push_back(total({p}));
    }

    for (Timed& t : timed) {
        if (!t.path || broken) continue;
        if (isMurmurix(t.name)) {
            if (t.lost)
                report.Failure(t.name + ": " + std::to_string(t.lost) + " of " +
                               std::to_string(rounds) + " lines not shown within 2 s");
            const std::string wrong = t.path->Check(t.delivered());
            if (!wrong.empty()) report.Failure(wrong);
        }
    }

    Rows rows(report, timed);
    rows.delivery(path::kDeliveryTcp, path::kRelayTwo,
                  {path::kRelayOne, path::kNgircd, path::kUnixPing});
    rows.delivery(path::kDeliveryPty, path::kRelayTwoPty, {path::kRelayTwo, path::kUnixPing});
    rows.cpu(path::kDeliveryTcp, "TCP");
    rows.cpu(path::kDeliveryPty, "pty");
    rows.rest();
    notes(report, timed, rounds);
    report.Note("delivery: " + std::to_string(rounds) +
                " rounds, every path once a round in a shuffled order; Murmurix's line is typed "
                "and echoed first and only Enter is timed; CPU per message is the processes' "
                "whole CPU (utime+stime) over the run divided by the lines delivered");
    timed.clear();  // the nodes leave (/q) before the next benchmark starts
}

}  // namespace mx::bench
