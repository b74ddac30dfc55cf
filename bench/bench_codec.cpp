// The codec stages and the whole load-to-save pipeline on the full-size sample
// table. Memory counters: the code table (directory and text) and the marking
// stage's working table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "app/resources.h"
#include "bench/table_io.h"
#include "codec/pipeline.h"
#include "fileops/file_ops.h"
#include "text/utf.h"

namespace {

using namespace ombrix;
using bench::LoadTable;
using bench::SaveTable;

// The table the stages run on: the sample, or the file named after Google
// Benchmark's own flags.
std::u16string kSample = FromUtf8(OMBRIX_SAMPLE);

std::u16string ScratchFile() {
    static const std::u16string path = (std::filesystem::temp_directory_path() / "ombrix-bench-out.tab").u16string();
    return path;
}

void Require(bool ok, benchmark::State& state, const char* what) {
    if (!ok) state.SkipWithError(what);
}

void Prepare(bool import) {
    CodeTableClear();
    LoadTable(kSample);
    DecodeTable();
    if (import) {
        ImportTable = LoadResourceBytes(u"CUSTOM", 101);
        ImportRareChars();
    }
}

void BM_Load(benchmark::State& state) {
    for (auto _ : state) Require(LoadTable(kSample), state, "load");
}

void BM_Decode(benchmark::State& state) {
    LoadTable(kSample);
    for (auto _ : state) {
        CodeTableClear();
        Require(DecodeTable(), state, "decode");
    }
}

void BM_Import(benchmark::State& state) {
    ImportTable = LoadResourceBytes(u"CUSTOM", 101);
    for (auto _ : state) {
        state.PauseTiming();
        CodeTableClear();
        LoadTable(kSample);
        DecodeTable();
        state.ResumeTiming();
        Require(ImportRareChars(), state, "import");
    }
}

void BM_Encode(benchmark::State& state) {
    Prepare(true);
    for (auto _ : state) Require(EncodeTable(), state, "encode");
}

void BM_Marks(benchmark::State& state) {
    Prepare(true);
    EncodeTable();
    for (auto _ : state) Require(MarkShortestCodes(), state, "marks");
}

void BM_Save(benchmark::State& state) {
    Prepare(true);
    EncodeTable();
    MarkShortestCodes();
    for (auto _ : state) Require(SaveTable(ScratchFile(), false), state, "save");
}

// Load, decode, import, encode, mark and save: one patch run without the moves.
void BM_Pipeline(benchmark::State& state) {
    const auto table = LoadResourceBytes(u"CUSTOM", 101);
    Pipeline pipeline;
    std::vector<std::uint8_t> bytes;
    for (auto _ : state) {
        const bool ok = ReadTableFile(kSample, bytes) && pipeline.Run(bytes, {}, table ? &*table : nullptr) &&
                        WriteFileSafely(ScratchFile(), pipeline.Saved());
        Require(ok, state, "pipeline");
    }
    state.counters["code_table_MB"] = static_cast<double>(CodeTableMemoryBytes()) / 1e6;
    state.counters["marks_table_MB"] = static_cast<double>(MarkWorkingTableBytes()) / 1e6;
    state.counters["together_MB"] = static_cast<double>(CodeTableMemoryBytes() + MarkWorkingTableBytes()) / 1e6;
}

// The same from the table's bytes to the new table's bytes, no file touched.
void BM_PipelineInMemory(benchmark::State& state) {
    const auto table = LoadResourceBytes(u"CUSTOM", 101);
    Pipeline pipeline;
    std::vector<std::uint8_t> bytes;
    Require(ReadTableFile(kSample, bytes).ok, state, "read");
    for (auto _ : state) {
        Require(pipeline.Run(bytes, {}, table ? &*table : nullptr), state, "pipeline");
        benchmark::DoNotOptimize(pipeline.Saved().data());
    }
}

BENCHMARK(BM_Load)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Import)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Encode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Marks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Save)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pipeline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PipelineInMemory)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // What Google Benchmark left is the table's path, if any.
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: %s [benchmark flags] [TABLE]\n", argv[0]);
        return 2;
    }
    if (argc == 2) kSample = FromUtf8(argv[1]);
    if (!LoadTable(kSample)) {
        std::fprintf(stderr, "%s: not a table this tool loads\n", argc == 2 ? argv[1] : OMBRIX_SAMPLE);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
