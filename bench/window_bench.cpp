// SPDX-License-Identifier: MIT
// The window's speed, on Qt's display-less platform: the time from the press of "ok" to the
// output field showing the result, next to the toolkit's own floor for the same output text, and
// the time from process start to the window's first frame with the peak memory, next to a
// minimal Qt Widgets window started the same way. All times are wall-clock times, set as the
// benchmarks' manual times, since a user waits for the wall clock.

#include "bench/lines.h"
#include "conversion/conversion.h"
#include "window/application.h"
#include "window/main_window.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bitremap {
namespace {

constexpr std::int64_t kKiB = 1 << 10;
constexpr std::int64_t kMiB = 1 << 20;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Counts a widget's paint events, to prove that a measured step really painted it.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count_ += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }

private:
    int count_ = 0;
};

// Shows window and waits until it is on the (offscreen) screen, as a user's window would be.
void Expose(QWidget& window) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fputs("window_bench: the window was not exposed\n", stderr);
}

// Times one step that ends with field showing a new text, then repaint(): it paints the field
// at once, through the window's backing store and out to the screen, exactly as the event loop's
// next update would, whereas the step itself only schedules that update. Before each step the
// field is emptied and painted, untimed, so that every step is a first paint of its text.
template <class Step>
void TimeUntilPainted(benchmark::State& state, QLineEdit& field, const QString& expected,
                      Step step) {
    const PaintCounter paints(&field);
    for (auto _ : state) {
        field.setText(QString());
        field.repaint();
        QCoreApplication::processEvents();
        const int paintsBefore = paints.count();

        const Clock::time_point start = Clock::now();
        step();
        field.repaint();
        state.SetIterationTime(SecondsSince(start));

        if (paints.count() == paintsBefore || field.text().size() != expected.size())
            state.SkipWithError("the field did not paint the expected text");
    }
    if (field.text() != expected)
        state.SkipWithError("the field holds another text than the expected output");
}

QString ExpectedOutput(const std::string& input) {
    return QString::fromStdString(ConvertText(input, ReversedTable()));
}

void ShowReversedTable(const TForm1& window) {
    const MappingTable table = ReversedTable();
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
        const QString letter(QChar(static_cast<char16_t>(u'a' + row)));
        window.findChild<QLineEdit*>(letter + u'1')
            ->setText(QString::fromStdString(table.rows[row].source));
        window.findChild<QLineEdit*>(letter + u'2')
            ->setText(QString::fromStdString(table.rows[row].destination));
    }
}

// The press of "ok" with a typical line of the given size in the input field.
void PressToPainted(benchmark::State& state) {
    const std::string input = TypicalLine(static_cast<std::size_t>(state.range(0)));
    TForm1 window;
    Expose(window);
    ShowReversedTable(window);
    window.findChild<QLineEdit*>("Edit1")->setText(QString::fromStdString(input));
    auto* button = window.findChild<QPushButton*>("Button1");
    TimeUntilPainted(state, *window.findChild<QLineEdit*>("Edit2"), ExpectedOutput(input),
                     [button] { QTest::mouseClick(button, Qt::LeftButton); });
}

// The toolkit's floor: setText of the same output on a plain line edit of the output field's
// size and font, in a window of its own.
void LineEditFloor(benchmark::State& state) {
    const QString output = ExpectedOutput(TypicalLine(static_cast<std::size_t>(state.range(0))));
    const TForm1 reference;
    const auto* outputField = reference.findChild<QLineEdit*>("Edit2");
    QWidget window;
    window.resize(reference.size());
    auto* field = new QLineEdit(&window);
    field->setMaxLength(outputField->maxLength());
    field->setGeometry(outputField->geometry());
    field->setFont(outputField->font());
    Expose(window);
    TimeUntilPainted(state, *field, output, [field, &output] { field->setText(output); });
}

// In the benchmark's own working directory.
constexpr char kProbeErrors[] = "startup_probe.stderr";

struct ProbeResult {
    double seconds = 0; // from before the launch to the first frame
    long peakKiB = 0;
};

// Starts startup_probe for one window kind and reads what it printed.
ProbeResult LaunchProbe(const char* kind) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    // Qt's warnings would drown the table; they are kept for the case that the probe fails.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, kProbeErrors,
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char program[] = BITREMAP_STARTUP_PROBE;
    std::string kindArgument = kind;
    char* arguments[] = {program, kindArgument.data(), nullptr};

    const Clock::time_point launch = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    ProbeResult result;
    long long paintedNanoseconds = 0;
    if (FILE* output = fdopen(pipeEnds[0], "r"); output != nullptr) {
        if (std::fscanf(output, "%lld %ld", &paintedNanoseconds, &result.peakKiB) != 2)
            result.peakKiB = 0;
        std::fclose(output);
    }
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || status != 0 || result.peakKiB == 0)
        return {};
    const auto painted = Clock::time_point(std::chrono::nanoseconds(paintedNanoseconds));
    result.seconds = std::chrono::duration<double>(painted - launch).count();
    return result;
}

void ShowProbeErrors() {
    std::ifstream errors(kProbeErrors);
    std::cerr << errors.rdbuf();
}

// Every iteration is a process of its own, so that each pays for loading Qt and its fonts as a
// user's start does; the libraries come from the page cache after the first run, as they do for
// a user's second start.
void Startup(benchmark::State& state, const char* kind) {
    double peakKiB = 0;
    for (auto _ : state) {
        const ProbeResult result = LaunchProbe(kind);
        if (result.peakKiB == 0) {
            ShowProbeErrors();
            state.SkipWithError("startup_probe failed");
            break;
        }
        state.SetIterationTime(result.seconds);
        peakKiB += static_cast<double>(result.peakKiB);
    }
    state.counters["peak_KiB"] = benchmark::Counter(peakKiB, benchmark::Counter::kAvgIterations);
}

BENCHMARK(PressToPainted)
    ->Arg(64 * kKiB)
    ->Arg(kMiB)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LineEditFloor)->Arg(64 * kKiB)->Arg(kMiB)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Startup, window, "window")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Startup, minimal, "minimal")->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bitremap

int main(int argc, char* argv[]) {
    // Set before the application exists, and inherited by every startup_probe, unless the caller
    // chose a platform, e.g. xcb under Xvfb.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The tool's Application runs the button's handler; a plain QApplication would drop it.
    bitremap::Application application(argc, argv);
    // The window reads and writes "savc" in the working directory: an empty one of its own
    // keeps the developer's file out of the measurement and untouched.
    const QTemporaryDir folder;
    if (!folder.isValid() || !QDir::setCurrent(folder.path()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
