#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

// Every reader of outside bytes the fuzzers drive, as one table: the libFuzzer
// programs, the seed writer and the replay test all walk it, so a target
// added here is fuzzed, seeded and replayed without further wiring.
//
// An entry runs one input through the same code the program runs on such
// bytes and must return normally whatever the input is; a crash, a hang, a
// leak or a sanitizer report is the fault the fuzzer looks for.
struct FuzzTarget {
    const char *name;        // "gcufile": fuzz_gcufile, seeds/gcufile, crashes/gcufile
    const char *description;
    void (*run)(const QByteArray &input);
    // Inputs worth starting from: the test fixtures and what the simulators
    // send, in the entry's input layout.
    QList<QByteArray> (*seeds)();
};

const std::vector<FuzzTarget> &fuzzTargets();
const FuzzTarget *findFuzzTarget(const QString &name);

// The Qt application the entries need (events, timers, sockets); made once,
// or the one a test already runs.
void ensureFuzzApplication();
