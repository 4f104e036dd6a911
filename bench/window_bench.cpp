// SPDX-License-Identifier: MIT
// The window's speed, on Qt's display-less platform: the time from the press of "ok" to the
// output field showing the result, next to the toolkit's own floor for the same output text; a
// paste into the input line, a character typed at the start of the input and of the result, End
// in the result and copying the result, each until painted, with the peak memory of the process
// and the most memory that one step added, in bytes a line byte; lines of 64 KiB to 10 MiB, and
// 100 MiB for the steps that must not grow faster than the line; and the time from process start
// to the window's first frame with the peak memory, next to a minimal Qt Widgets window started
// the same way, and with a "savc" whose first entry is one 100 MB line. All times are
// wall-clock times, set as the benchmarks' manual times, since a user waits for the wall clock.

#include "bench/lines.h"
#include "conversion/conversion.h"
#include "window/application.h"
#include "window/main_window.h"
#include "window/selecting_entry.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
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

// VmHWM of /proc/self/status: the most resident memory the process has had since the last
// ResetPeakMemory().
double PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:"))
            return std::stod(line.substr(std::strlen("VmHWM:")));
    }
    return 0;
}

// VmRSS of /proc/self/status: the resident memory now.
double ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:"))
            return std::stod(line.substr(std::strlen("VmRSS:")));
    }
    return 0;
}

// Lowers VmHWM to what the process holds now, so that each benchmark reports its own peak.
void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The most memory that one step of a benchmark added to what the process held before it, in
// bytes for each byte of the line that the step works on: the figure that the memory goals are
// stated in. Steps are measured one at a time, the peak reset before each.
class StepMemory {
public:
    explicit StepMemory(benchmark::State& state) : state_(state) {}
    ~StepMemory() {
        state_.counters["step_peak_B_per_line_B"] =
            most_ * 1024 / static_cast<double>(state_.range(0));
    }
    // Untimed, right before the step.
    void Start() {
        ResetPeakMemory();
        before_ = ResidentKiB();
    }
    // Untimed, right after the step.
    void Stop() { most_ = std::max(most_, PeakResidentKiB() - before_); }

private:
    benchmark::State& state_;
    double before_ = 0;
    double most_ = 0;
};

void ReportPeakMemory(benchmark::State& state) {
    state.counters["peak_KiB"] = PeakResidentKiB();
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
// Prepare runs untimed before each step, after the field has been emptied.
template <class Field, class Prepare, class Step>
void TimeUntilPainted(benchmark::State& state, Field& field, const QString& expected,
                      Prepare prepare, Step step) {
    const PaintCounter paints(&field);
    StepMemory memory(state);
    for (auto _ : state) {
        field.setText(QString());
        prepare();
        field.repaint();
        QCoreApplication::processEvents();
        const int paintsBefore = paints.count();
        memory.Start();

        const Clock::time_point start = Clock::now();
        step();
        field.repaint();
        state.SetIterationTime(SecondsSince(start));
        memory.Stop();

        if (paints.count() == paintsBefore || field.text().size() != expected.size())
            state.SkipWithError("the field did not paint the expected text");
    }
    if (field.text() != expected)
        state.SkipWithError("the field holds another text than the expected output");
    ReportPeakMemory(state);
}

template <class Field, class Step>
void TimeUntilPainted(benchmark::State& state, Field& field, const QString& expected, Step step) {
    TimeUntilPainted(
        state, field, expected, [] {}, step);
}

QString ExpectedOutput(const std::string& input) {
    return QString::fromStdString(ConvertText(input, ReversedTable()));
}

void ShowReversedTable(const TForm1& window) {
    const MappingTable table = ReversedTable();
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
        const QString letter(QChar(static_cast<char16_t>(u'a' + row)));
        window.findChild<SelectingEntry*>(letter + u'1')
            ->setText(QString::fromStdString(table.rows[row].source));
        window.findChild<SelectingEntry*>(letter + u'2')
            ->setText(QString::fromStdString(table.rows[row].destination));
    }
}

SelectingEntry& Field(const TForm1& window, const char* name) {
    return *window.findChild<SelectingEntry*>(name);
}

// The press of "ok" with a typical line of the given size in the input field.
void PressToPainted(benchmark::State& state) {
    const std::string input = TypicalLine(static_cast<std::size_t>(state.range(0)));
    ResetPeakMemory();
    TForm1 window;
    Expose(window);
    ShowReversedTable(window);
    Field(window, "Edit1").setText(QString::fromStdString(input));
    auto* button = window.findChild<QPushButton*>("Button1");
    TimeUntilPainted(state, Field(window, "Edit2"), ExpectedOutput(input),
                     [button] { QTest::mouseClick(button, Qt::LeftButton); });
}

// Ctrl+V of a typical line of the given size from the clipboard into the empty input field.
void PasteToPainted(benchmark::State& state) {
    const QString line =
        QString::fromStdString(TypicalLine(static_cast<std::size_t>(state.range(0))));
    ResetPeakMemory();
    TForm1 window;
    Expose(window);
    SelectingEntry& input = Field(window, "Edit1");
    input.setFocus();
    QGuiApplication::clipboard()->setText(line);
    TimeUntilPainted(state, input, line,
                     [&input] { QTest::keyClick(&input, Qt::Key_V, Qt::ControlModifier); });
    QGuiApplication::clipboard()->clear();
}

// Times one key in a field of the window, which holds text, its cursor put at the start and
// the field painted before each step. Check tells whether the step did its work.
template <class Step, class Check>
void TimeKey(benchmark::State& state, const char* name, const QString& text, Step step,
             Check check) {
    ResetPeakMemory();
    TForm1 window;
    Expose(window);
    SelectingEntry& result = Field(window, name);
    result.setFocus();
    result.setText(text);
    StepMemory memory(state);
    for (auto _ : state) {
        result.setCursorPosition(0);
        result.repaint();
        QCoreApplication::processEvents();
        memory.Start();

        const Clock::time_point start = Clock::now();
        step(result);
        result.repaint();
        state.SetIterationTime(SecondsSince(start));
        memory.Stop();

        if (!check(result, text)) {
            state.SkipWithError("the step did not do its work");
            break;
        }
    }
    ReportPeakMemory(state);
}

// Times one key in the result field, which holds the output of a typical line of the given
// size.
template <class Step, class Check>
void TimeResultKey(benchmark::State& state, Step step, Check check) {
    const QString output = ExpectedOutput(TypicalLine(static_cast<std::size_t>(state.range(0))));
    TimeKey(state, "Edit2", output, step, check);
}

// End pressed in the result, from its start.
void EndInResult(benchmark::State& state) {
    TimeResultKey(
        state, [](SelectingEntry& result) { QTest::keyClick(&result, Qt::Key_End); },
        [](const SelectingEntry& result, const QString& output) {
            return result.cursorPosition() == output.size();
        });
}

void TypeX(SelectingEntry& field) {
    QTest::keyClick(&field, Qt::Key_X);
}

bool XTypedAtStart(const SelectingEntry& field, const QString& before) {
    return field.text().size() > before.size() && field.text().startsWith(u'x');
}

// A character typed at the start of the result, where the most of the line moves.
void TypeInResult(benchmark::State& state) {
    TimeResultKey(state, TypeX, XTypedAtStart);
}

// The same in the input line, which holds a typical line of the given size.
void TypeInInput(benchmark::State& state) {
    const QString line =
        QString::fromStdString(TypicalLine(static_cast<std::size_t>(state.range(0))));
    TimeKey(state, "Edit1", line, TypeX, XTypedAtStart);
}

// "0, 1, 2, " on to exactly size characters: a line without any letter, whose direction no
// character decides, however long it is.
QString NumbersLine(qsizetype size) {
    QString line;
    line.reserve(size + 16);
    for (int number = 0; line.size() < size; ++number)
        line += QString::number(number) + QStringLiteral(", ");
    line.truncate(size);
    return line;
}

// A digit typed at the end of a line of numbers in the result, which changes nothing before it.
void TypeAfterNumbers(benchmark::State& state) {
    const QString numbers = NumbersLine(state.range(0));
    ResetPeakMemory();
    TForm1 window;
    Expose(window);
    SelectingEntry& result = Field(window, "Edit2");
    result.setFocus();
    result.setText(numbers);
    for (auto _ : state) {
        result.repaint();
        QCoreApplication::processEvents();

        const Clock::time_point start = Clock::now();
        QTest::keyClick(&result, Qt::Key_7);
        result.repaint();
        state.SetIterationTime(SecondsSince(start));

        if (result.text().size() != numbers.size() + 1 || !result.text().endsWith(u'7')) {
            state.SkipWithError("the step did not do its work");
            break;
        }
        result.backspace();
    }
    ReportPeakMemory(state);
}

// Ctrl+A, Ctrl+C in the result and the text another program then receives.
void CopyResult(benchmark::State& state) {
    QString copied;
    TimeResultKey(
        state,
        [&copied](SelectingEntry& result) {
            QTest::keyClick(&result, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(&result, Qt::Key_C, Qt::ControlModifier);
            copied = QGuiApplication::clipboard()->text();
        },
        [&copied](const SelectingEntry&, const QString& output) { return copied == output; });
    QGuiApplication::clipboard()->clear();
}

// The toolkit's floor: setText of the same output on a plain line edit of the output field's
// size and font, in a window of its own.
void LineEditFloor(benchmark::State& state) {
    const QString output = ExpectedOutput(TypicalLine(static_cast<std::size_t>(state.range(0))));
    ResetPeakMemory();
    const TForm1 reference;
    const SelectingEntry& outputField = Field(reference, "Edit2");
    QWidget window;
    window.resize(reference.size());
    auto* field = new QLineEdit(&window);
    field->setMaxLength(std::numeric_limits<int>::max());
    field->setGeometry(outputField.geometry());
    field->setFont(outputField.font());
    Expose(window);
    TimeUntilPainted(state, *field, output, [field, &output] { field->setText(output); });
}

// In the benchmark's own working directory.
constexpr char kProbeErrors[] = "startup_probe.stderr";

struct ProbeResult {
    double seconds = 0; // from before the launch to the first frame
    long peakKiB = 0;
};

// Starts startup_probe for one window kind in folder and reads what it printed.
ProbeResult LaunchProbe(const char* kind, const char* folder) {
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
    posix_spawn_file_actions_addchdir_np(&actions, folder);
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
void Startup(benchmark::State& state, const char* kind, const char* folder = ".") {
    double peakKiB = 0;
    for (auto _ : state) {
        const ProbeResult result = LaunchProbe(kind, folder);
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

// The line sizes of the field benchmarks: a small array, a screen's bitmap, a large panel's.
void LineSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(64 * kKiB)->Arg(kMiB)->Arg(10 * kMiB);
    benchmark->UseManualTime()->Unit(benchmark::kMillisecond);
}

// The same and a line ten times the largest, for the steps that are to cost the same at any
// length or to grow no faster than it.
void LongLineSizes(benchmark::internal::Benchmark* benchmark) {
    LineSizes(benchmark);
    benchmark->Arg(100 * kMiB);
}

BENCHMARK(PressToPainted)->Apply(LongLineSizes);
BENCHMARK(PasteToPainted)->Apply(LongLineSizes);
BENCHMARK(EndInResult)->Apply(LineSizes);
BENCHMARK(CopyResult)->Apply(LineSizes);
BENCHMARK(TypeInInput)->Apply(LongLineSizes);
BENCHMARK(TypeInResult)->Apply(LongLineSizes);
BENCHMARK(TypeAfterNumbers)->Apply(LongLineSizes);
BENCHMARK(LineEditFloor)->Apply(LineSizes);
// In the benchmark's working directory: a folder whose "savc" holds one 100 MB line as the
// first entry and the usual texts for the other fifteen.
constexpr char kLargeSettingsFolder[] = "large_savc";

void StartupWithLargeSettings(benchmark::State& state) {
    std::filesystem::create_directory(kLargeSettingsFolder);
    {
        std::ofstream savc(std::filesystem::path(kLargeSettingsFolder) / "savc",
                           std::ios::binary | std::ios::trunc);
        savc << TypicalLine(100'000'000) << "\r\n";
        for (int entry = 1; entry < 16; ++entry)
            savc << entry % 8 << "\r\n";
    }
    Startup(state, "window", kLargeSettingsFolder);
    std::filesystem::remove_all(kLargeSettingsFolder);
}

BENCHMARK_CAPTURE(Startup, window, "window")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Startup, minimal, "minimal")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StartupWithLargeSettings)->UseManualTime()->Unit(benchmark::kMillisecond);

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
