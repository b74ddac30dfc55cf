// One patch pipeline, load to save, in a process of its own: what the console
// and the window pay on their first run, with cold caches and fresh pages.
// Prints each stage's time and the total in microseconds on one line.
//
//   ombrix_first_run TABLE OUT
#include <chrono>
#include <cstdio>

#include "codec/table.h"
#include "fileops/file_ops.h"
#include "ui/services.h"

int main(int argc, char** argv) {
    using namespace ombrix;
    using Clock = std::chrono::steady_clock;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TABLE OUT\n", argv[0]);
        return 2;
    }
    struct Stage {
        const char* name;
        bool (*run)();
        double us = 0;
    };
    static std::u16string tablePath, outPath;
    tablePath = FromUtf8(argv[1]);
    outPath = FromUtf8(argv[2]);
    Stage stages[] = {
        {"load", [] { return LoadTable(tablePath); }},
        {"decode", [] { return (CodeTableClear(), true) && DecodeTable(); }},
        {"import",
         [] {
             ImportTable = LoadResourceBytes(u"CUSTOM", 101);
             return ImportTable && ImportRareChars();
         }},
        {"encode", &EncodeTable},
        {"marks", &MarkShortestCodes},
        {"save", [] { return SaveTable(outPath, false); }},
    };
    double total = 0;
    for (Stage& s : stages) {
        const auto start = Clock::now();
        const bool ok = s.run();
        s.us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        total += s.us;
        if (!ok) {
            std::fprintf(stderr, "%s failed\n", s.name);
            return 1;
        }
    }
    for (const Stage& s : stages) std::printf("%s=%.0f ", s.name, s.us);
    std::printf("total=%.0f\n", total);
    return 0;
}
