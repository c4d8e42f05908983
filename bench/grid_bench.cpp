// Refilling the main window's property grid with a class of 10,000 properties of the
// realistic mix, on the offscreen platform: FillGrid (display texts, row building with the
// enum list lookups, one batch update) followed by the grid's repaint, and the class
// selection that commits the grid first (CatListClick).

#include "document/template_file.h"
#include "fuzz_inputs.h"
#include "quiet_prompts.h"
#include "template_generator.h"
#include "ui/UMain.h"
#include "ui/editor_context.h"
#include "ui/key_value_grid.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

using namespace brenvik;
namespace fs = std::filesystem;

// Times refills of the property grid in one real main window showing a single class of this many
// properties. The window and its files are built on first use and shared by the benchmarks, so
// values edited by one remain for those that run later. Each timed step ends in a forced repaint,
// which puts painting inside the measurement. The application object must exist before the shared
// setup is first used and must outlive the window.
constexpr int PropertyCount = 10'000;

struct Setup {
    fixtures::TempDir dir;
    bench::QuietPrompts quiet{"grid_bench"};
    // Declared last so that it is destroyed first, before the prompts it was given and the folder
    // holding its file.
    std::unique_ptr<ui::TMainFrm> frame;

    Setup() {
        fs::create_directories(dir / "data" / "enum");
        fixtures::WriteFile(dir / "data" / "enum" / "gEVeldarMood.txt",
                            Bytes(fuzzing::MoodEnumList));
        // Set before the window opens the file, so that enum lists are looked up here when rows
        // are built.
        ui::SetDataFolder(dir / "data");
        const auto path = dir / "wide.tple";
        fixtures::WriteFile(path,
                            fixtures::BuildTemplate(bench::WideClassTemplate(PropertyCount, 1)));

        frame = std::make_unique<ui::TMainFrm>(quiet);
        frame->resize(800, 600);
        frame->show();
        frame->OpenFile(QString::fromStdString(path.string()));
        QListView& classes = frame->ClassList();
        if (classes.model()->rowCount() != 1) std::abort();
        classes.setCurrentIndex(classes.model()->index(0, 0));
        // Runs the queued selection command; without it the grid would not yet be filled when the
        // first benchmark starts.
        QApplication::processEvents();
    }
};

// A local static delays construction until a caller inside main needs it, as widgets cannot be
// created before QApplication.
Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void Repaint(ui::KeyValueGrid& grid) {
    // Paints at once, where update() would only schedule it.
    grid.viewport()->repaint();
    QApplication::processEvents();
}

void BM_FillGrid(benchmark::State& state) {
    auto& frame = *TheSetup().frame;
    for (auto _ : state) {
        frame.FillGrid();
        Repaint(frame.Grid());
    }
    // A refill that lost rows would look fast, so it is reported as an error.
    if (frame.Grid().DataRowCount() != PropertyCount) state.SkipWithError("rows missing");
    state.SetItemsProcessed(state.iterations() * PropertyCount);
}
BENCHMARK(BM_FillGrid)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_CatListClick(benchmark::State& state) {
    auto& frame = *TheSetup().frame;
    for (auto _ : state) {
        frame.CatListClick();
        Repaint(frame.Grid());
    }
    if (frame.Grid().DataRowCount() != PropertyCount) state.SkipWithError("rows missing");
    state.SetItemsProcessed(state.iterations() * PropertyCount);
}
BENCHMARK(BM_CatListClick)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same with every other typed-in row changed: the rows that differ from the file are
// marked while the grid is refilled.
void BM_CatListClickWithMarks(benchmark::State& state) {
    auto& frame = *TheSetup().frame;
    ui::KeyValueGrid& grid = frame.Grid();
    // Visits rows 0, 2, 4 up to 9,998, which makes 5,000 candidates; those with another edit style
    // or read-only are passed over.
    for (int r = 0; r < grid.DataRowCount(); r += 2)
        if (grid.Row(r).Style == ui::EditStyle::Plain && !grid.Row(r).ReadOnly)
            grid.SetValue(r, QStringLiteral("1"));
    // Commits the typed values to the session before timing starts; the check below then wants at
    // least 1,000 changed values.
    frame.CatListClick();
    if (frame.Session().ChangedValues().size() < PropertyCount / 10)
        state.SkipWithError("too few rows changed");
    for (auto _ : state) {
        frame.CatListClick();
        Repaint(grid);
    }
    state.SetItemsProcessed(state.iterations() * PropertyCount);
}
BENCHMARK(BM_CatListClickWithMarks)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same beside a reference in which every other value of the class is another: the rows
// that differ from it are marked, with the reference's value in their tooltips.
void BM_CatListClickWithReferenceMarks(benchmark::State& state) {
    Setup& setup = TheSetup();
    auto& frame = *setup.frame;
    const auto referencePath = setup.dir / "reference.tple";
    {
        TemplateDocument reference;
        if (ReadTemplate(reference, (setup.dir / "wide.tple").string()).Outcome !=
            ReadOutcome::Completed)
            std::abort();
        bench::Rng rng(7);
        for (int r = 1; r < reference.ClassProperties.ColCount(0); r += 2) {
            TProperty& property = reference.ClassProperties.Item(0, r);
            reference.ReplaceValue(0, property, bench::RandomBytes(rng, property.Data().size()));
        }
        WriteTemplate(reference, referencePath.string());
    }
    frame.CompareWithFile(QString::fromStdString(referencePath.string()));
    while (frame.ComparisonRunning())
        QApplication::processEvents();
    if (frame.Session().Comparison().ClassDifferences(0).size() < PropertyCount / 3)
        state.SkipWithError("too few rows differ from the reference");
    for (auto _ : state) {
        frame.CatListClick();
        Repaint(frame.Grid());
    }
    state.SetItemsProcessed(state.iterations() * PropertyCount);
}
BENCHMARK(BM_CatListClickWithReferenceMarks)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Has to precede QApplication, which picks its platform on construction. A platform chosen by
    // the user is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    // The setup is static and outlives main's local objects, so the window is destroyed here while
    // the application still exists.
    TheSetup().frame.reset();
    benchmark::Shutdown();
    return 0;
}
