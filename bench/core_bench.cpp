// Throughput of the core: reading and writing a large template, counting the uses of the
// strings of its table (all of them, and one entry as before a delete), and FormatValue and
// ParseValue for every type of the realistic mix.
//
// The template read and written is BRENVIK_BENCH_TEMPLATE when that is set (scripts/bench
// points it at a generated file of about 200 MB); otherwise a 20 MB one is generated in a
// temporary folder for the run.

#include "compare/string_usage.h"
#include "document/errors.h"
#include "document/template_file.h"
#include "fuzz_inputs.h"
#include "template_generator.h"
#include "values/type_names.h"
#include "values/value_display.h"
#include "values/value_entry.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace brenvik;
namespace fs = std::filesystem;

// Measures file throughput, string counting and per-type value conversion against one scratch
// folder and one large template, both created only when first asked for. The read and write
// benchmarks load documents of their own, while the two counting benchmarks share a single
// document that stays constant. The format and parse benchmarks are registered in a loop, one per
// type, while static objects are initialised, so they exist before main selects what to run.
// Parsing is fed with texts that FormatValue made from the same samples.
class Scratch {
public:
    // The process id in the folder name keeps simultaneous runs apart. The enum list goes under
    // data/enum because Context names the data folder as the place to look.
    Scratch() {
        folder_ = fs::temp_directory_path() / ("brenvik-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder_ / "data" / "enum");
        fixtures::WriteFile(folder_ / "data" / "enum" / "gEVeldarMood.txt",
                            Bytes(fuzzing::MoodEnumList));
    }
    // Uses the overload with an error code because an exception leaving a destructor would end the
    // program.
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // A copy would remove the folder while the other object still uses it.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    [[nodiscard]] const fs::path& folder() const { return folder_; }

    // Settles the path on the first call and keeps it, so a run that needs no template generates
    // none. A generated file lies in the scratch folder and goes with it; a file named by the
    // environment stays.
    const fs::path& Template() {
        if (template_.empty()) {
            // A variable that is set but empty counts as not set.
            if (const char* given = std::getenv("BRENVIK_BENCH_TEMPLATE"); given && *given) {
                template_ = given;
            } else {
                template_ = folder_ / "large.tple";
                bench::WriteLargeTemplate(template_, 20'000'000, 1);
            }
        }
        return template_;
    }

private:
    fs::path folder_;
    fs::path template_;
};

Scratch& TheScratch() {
    static Scratch scratch;
    return scratch;
}

void BM_ReadTemplate(benchmark::State& state) {
    const auto path = TheScratch().Template().string();
    const auto bytes = static_cast<std::int64_t>(fs::file_size(path));
    for (auto _ : state) {
        auto doc = std::make_unique<TemplateDocument>();
        const auto result = ReadTemplate(*doc, path);
        if (result.Outcome != ReadOutcome::Completed) state.SkipWithError("read did not complete");
        benchmark::DoNotOptimize(doc->ClassProperties.RowCount());
        state.PauseTiming(); // releasing the document is not part of reading
        doc.reset();
        state.ResumeTiming();
    }
    // The rate is file size times iterations: ten reads of a 20,000,000-byte file count as
    // 200,000,000 bytes.
    state.SetBytesProcessed(state.iterations() * bytes);
}
// Wall time is used rather than processor time, so waiting for the disk counts too.
BENCHMARK(BM_ReadTemplate)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The document is read once before the loop, so only writing is timed; each iteration replaces the
// same target.
void BM_WriteTemplate(benchmark::State& state) {
    const auto path = TheScratch().Template().string();
    TemplateDocument doc;
    if (ReadTemplate(doc, path).Outcome != ReadOutcome::Completed) {
        state.SkipWithError("read did not complete");
        return;
    }
    // Writing into the scratch folder leaves the source template untouched, even one supplied by
    // the user.
    const auto target = (TheScratch().folder() / "written.tple").string();
    for (auto _ : state)
        WriteTemplate(doc, target);
    // The size comes from the file just written, so it must be taken before the file is removed.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(target)));
    fs::remove(target);
}
BENCHMARK(BM_WriteTemplate)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The large template, read once for the benchmarks that only look at it.
const TemplateDocument& LargeDocument() {
    static const TemplateDocument doc = [] {
        TemplateDocument read;
        (void)ReadTemplate(read, TheScratch().Template().string());
        return read;
    }();
    return doc;
}

// Rows differ in length, so the column counts are added row by row. Callers do this after their
// timed loop.
std::int64_t PropertyCount(const TemplateDocument& doc) {
    std::int64_t count = 0;
    for (int i = 0; i < doc.ClassProperties.RowCount(); ++i)
        count += doc.ClassProperties.ColCount(i);
    return count;
}

// The rate is in properties of the document, not strings, which makes it comparable with
// BM_CountUsesOfString.
void BM_CountStringUsage(benchmark::State& state) {
    const TemplateDocument& doc = LargeDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(CountStringUsage(doc).PerString.data());
    state.SetItemsProcessed(state.iterations() * PropertyCount(doc));
}
BENCHMARK(BM_CountStringUsage)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The uses of one entry, as the editor counts them before deleting it.
void BM_CountUsesOfString(benchmark::State& state) {
    const TemplateDocument& doc = LargeDocument();
    std::size_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CountUsesOfString(doc, index).Total());
        // Moves to another entry each time so that no single string decides the result, wrapping
        // at the end: with three strings the indexes run 0, 1, 2, 0. The table must not be empty.
        index = (index + 1) % doc.StringTable.size();
    }
    state.SetItemsProcessed(state.iterations() * PropertyCount(doc));
}
BENCHMARK(BM_CountUsesOfString)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// 256 sample values of a type, as the synthetic templates hold them.
std::vector<Bytes> SampleValues(std::string_view type) {
    // The fixed seed gives a type the same samples on each call, so formatting and parsing work on
    // equal data.
    bench::Rng rng(42);
    std::vector<Bytes> values;
    for (int i = 0; i < 256; ++i)
        values.push_back(bench::SyntheticValue(type, rng, 11));
    return values;
}

// The context keeps a pointer to the list, so the caller's list must outlive it.
ValueContext Context(const StringList& strings) {
    ValueContext context;
    context.StringTable = &strings;
    context.DataFolders = TheScratch().folder() / "data";
    context.DecimalSeparator = '.';
    return context;
}

void BM_FormatValue(benchmark::State& state, std::string type) {
    const auto strings = fuzzing::FuzzStringTable();
    const auto context = Context(strings);
    const auto values = SampleValues(type);
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask cycles through the 256 samples, so i = 257 picks sample 1. It works only while
        // the sample count is a power of two and matches the mask.
        benchmark::DoNotOptimize(FormatValue(type, values[i & 255], context));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ParseValue(benchmark::State& state, std::string type) {
    const auto strings = fuzzing::FuzzStringTable();
    const auto context = Context(strings);
    std::vector<std::string> texts;
    for (const auto& v : SampleValues(type))
        texts.push_back(FormatValue(type, v, context));
    TemplateDocument doc;
    doc.StringTable = strings;
    // The type name goes last, so its index is size - 1, which the property below refers to. That
    // index has to fit in 16 bits.
    doc.StringTable.push_back(type);
    TProperty property(0, static_cast<std::uint16_t>(doc.StringTable.size() - 1), Bytes());
    std::size_t i = 0;
    for (auto _ : state) {
        ParseValue(doc, texts[i & 255], property, -1, '.');
        benchmark::DoNotOptimize(property.Data().data());
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

// The flag exists only so that its initialiser runs the registration. Types that the grid cannot
// edit get a format benchmark but no parse benchmark.
const bool registered = [] {
    for (const auto& type : bench::SyntheticTypeNames()) {
        benchmark::RegisterBenchmark(("BM_FormatValue/" + type).c_str(), BM_FormatValue, type);
        if (IsGridEditable(type))
            benchmark::RegisterBenchmark(("BM_ParseValue/" + type).c_str(), BM_ParseValue, type);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
