// One patch pipeline, load to save, in a process of its own: what the console
// and the window pay on their first run, with cold caches and fresh pages.
// Prints on one line each stage's time and the total in microseconds and, on
// systems that count them, each stage's page faults.
//
//   ombrix_first_run TABLE OUT
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "app/resources.h"
#include "codec/pipeline.h"
#include "fileops/file_ops.h"
#include "fileops/table_files.h"
#include "text/utf.h"

int main(int argc, char** argv) {
    using namespace ombrix;
    using Clock = std::chrono::steady_clock;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TABLE OUT\n", argv[0]);
        return 2;
    }
    struct Step {
        const char* name;
        double us = 0;
        long faults = 0;
    };
    const auto faultsSoFar = [] {
#ifndef _WIN32
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt + usage.ru_majflt;
#else
        return 0L;
#endif
    };
    const std::u16string tablePath = FromUtf8(argv[1]), outPath = FromUtf8(argv[2]);
    // In the order a patch run takes them: the import table is read before
    // the decoding, which sizes the code table for it.
    Step stages[] = {{"load"}, {"import_table"}, {"decode"}, {"import"}, {"encode"}, {"marks"}, {"save"}};
    std::size_t at = 0;
    long faultsBefore = 0;
    Clock::time_point start;
    const auto begin = [&] {
        faultsBefore = faultsSoFar();
        start = Clock::now();
    };
    const auto end = [&](bool ok) {
        Step& s = stages[at++];
        s.us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        s.faults = faultsSoFar() - faultsBefore;
        if (!ok) std::fprintf(stderr, "%s failed\n", s.name);
        return ok;
    };
    Pipeline pipeline;
    std::vector<std::uint8_t> bytes;
    std::optional<std::vector<std::uint8_t>> table;
    begin();
    if (!end(ReadTableFile(tablePath, bytes) && pipeline.Load(bytes))) return 1;
    begin();
    table = LoadResourceBytes(u"CUSTOM", 101);
    if (!end(table.has_value())) return 1;
    if (!pipeline.Repair(
            {true, false}, &*table, [&](Stage) { return begin(), true; }, [&](Stage, bool ok) { return end(ok); })) {
        return 1;
    }
    begin();
    if (!end(pipeline.Save(false) && WriteFileSafely(outPath, pipeline.Saved()))) return 1;
    double total = 0;
    for (const Step& s : stages) total += s.us;
    for (const Step& s : stages) std::printf("%s=%.0f ", s.name, s.us);
    std::printf("total=%.0f", total);
#ifndef _WIN32
    long faults = 0;
    for (const Step& s : stages) std::printf(" %s_faults=%ld", s.name, s.faults), faults += s.faults;
    std::printf(" total_faults=%ld", faults);
#endif
    std::printf("\n");
    return 0;
}
