#pragma once
// Today's figures: the rows that a change of the delivery path must not make worse (ring
// throughput, idle CPU, start-up, memory), kept in bench/reference.txt from a full run of
// this tree and compared with in every run.  A row takes part through its key; "no worse"
// allows 10 %, and 10 us/s more for idle CPU, which is about nothing today.  Start-up is
// compared as its ratio to /bin/true, which the machine's load moves about as much; the
// ring's figures swing with the load by more than 10 %, so a miss there wants a second run.
//
//   bench/reference.txt:
//   measured 2026-12-24, 15 CPUs ...
//   ring-throughput-64 27169
#include <map>
#include <optional>
#include <string>

#include "report.h"

namespace mx::bench {

struct Reference {
    std::string measured;  // when and where
    std::map<std::string, double> figures;
};

/// Empty when the file is missing or holds no figure.
std::optional<Reference> ReadReference(const std::string& path);
/// The keyed figures of the report; false when the file cannot be written.
bool WriteReference(const std::string& path, const Report& report, const std::string& measured);
/// Marks every keyed row of the report that has a figure in the reference met or missed.
void Compare(Report& report, const Reference& reference);

}  // namespace mx::bench
