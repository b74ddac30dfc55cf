// One patch pipeline, load to save, in a process of its own: what the console
// and the window pay on their first run, with cold caches and fresh pages.
// Prints on one line each stage's time and the total in microseconds and, on
// systems that count them, each stage's page faults.
//
//   ombrix_first_run TABLE OUT
#include <chrono>
#include <cstdio>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "bench/table_io.h"
#include "codec/table.h"
#include "fileops/file_ops.h"
#include "ui/services.h"

int main(int argc, char** argv) {
    using namespace ombrix;
    using bench::LoadTable;
    using bench::SaveTable;
    using Clock = std::chrono::steady_clock;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TABLE OUT\n", argv[0]);
        return 2;
    }
    struct Stage {
        const char* name;
        bool (*run)();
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
    static std::u16string tablePath, outPath;
    tablePath = FromUtf8(argv[1]);
    outPath = FromUtf8(argv[2]);
    // In the order a patch run takes them: the import table is read before
    // the decoding, which sizes the code table for it.
    Stage stages[] = {
        {"load", [] { return LoadTable(tablePath); }},
        {"import_table",
         [] {
             ImportTable = LoadResourceBytes(u"CUSTOM", 101);
             return ImportTable.has_value();
         }},
        {"decode",
         [] {
             CodeTableClear();
             return DecodeTable();
         }},
        {"import", &ImportRareChars},
        {"encode", &EncodeTable},
        {"marks", &MarkShortestCodes},
        {"save", [] { return SaveTable(outPath, false); }},
    };
    double total = 0;
    for (Stage& s : stages) {
        const long faultsBefore = faultsSoFar();
        const auto start = Clock::now();
        const bool ok = s.run();
        s.us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        s.faults = faultsSoFar() - faultsBefore;
        total += s.us;
        if (!ok) {
            std::fprintf(stderr, "%s failed\n", s.name);
            return 1;
        }
    }
    for (const Stage& s : stages) std::printf("%s=%.0f ", s.name, s.us);
    std::printf("total=%.0f", total);
#ifndef _WIN32
    long faults = 0;
    for (const Stage& s : stages) std::printf(" %s_faults=%ld", s.name, s.faults), faults += s.faults;
    std::printf(" total_faults=%ld", faults);
#endif
    std::printf("\n");
    return 0;
}
