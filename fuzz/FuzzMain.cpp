// One libFuzzer program per entry of the target table; the build names the
// entry (SUITE_FUZZ_TARGET).

#include "entries/FuzzTargets.h"

#include <QLoggingCategory>

#include <google/protobuf/stubs/logging.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
const FuzzTarget *target = nullptr;
}

// Every serial port the entries open takes a lock file, which the serial
// library syncs to disk before it counts as taken; on a disk shared with
// other work that sync costs more than the rest of an input, and the link
// entries open a port on nearly every input, often many times; a saved
// configuration is synced before it replaces the file. A fuzz run keeps
// nothing past its end, so nothing of its own needs to survive a power cut:
// here syncing writes nothing out. The lock is still taken and released as
// before (the file and its contents are the same), and the files the
// program writes read back the same within the run.
extern "C" int fdatasync(int)
{
    return 0;
}

extern "C" int fsync(int)
{
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Millions of inputs: the program's own debug lines would drown the
    // fuzzer's report and cost most of the time.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    // Protobuf reports every string field that is not UTF-8; the readers
    // handle the parse result.
    google::protobuf::SetLogHandler(nullptr);
    ensureFuzzApplication();
    target = findFuzzTarget(QStringLiteral(SUITE_FUZZ_TARGET));
    if (!target) {
        std::fprintf(stderr, "no fuzz target named %s\n", SUITE_FUZZ_TARGET);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    target->run(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
    return 0;
}
