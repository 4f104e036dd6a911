// SPDX-License-Identifier: MIT
// bitremap-convert: the conversion of the bitremap window for scripts and builds.

#include "c_source/c_source.h"
#include "conversion/conversion.h"
#include "conversion/shown_text.h"
#include "convert_tool/c_source_mode.h"
#include "convert_tool/files.h"
#include "convert_tool/line_mode.h"
#include "convert_tool/options.h"
#include "convert_tool/picture.h"
#include "convert_tool/placed_error.h"
#include "settings/settings.h"

#include <cstdio>
#include <iostream>
#include <new>
#include <span>
#include <string_view>

namespace {

using namespace bitremap;

// Takes one run from the command line to the exit status. main answers --help and --version itself
// and otherwise leaves the work to Convert, which builds the table, opens input and output, runs
// one of four mode functions and commits the result. Failures travel up as exceptions, which main
// turns into a message on the standard error and status 1, or 2 for a wrong command line.
constexpr std::string_view kProgram = "bitremap-convert";
constexpr int kFailed = 1;
constexpr int kWrongUsage = 2;

// The order of the two tests decides nothing, since ParseOptions refuses --table and --settings
// together.
MappingTable TableOf(const Options& options) {
    if (options.table)
        return *options.table;
    MappingTable table;
    if (options.settings)
        LoadSettingsFile(table, *options.settings);
    else
        LoadSettings(table);
    return table;
}

void Convert(const Options& options) {
    // The table comes first, so that settings that fail to load end the run before Output creates
    // its file beside the target.
    const MappingTable table = TableOf(options);
    Input input(options.input);
    Output output(options.output);
    try {
        if (options.show) {
            Picture picture(output, *options.show);
            if (options.cSource)
                ShowCSource(input, picture, table);
            else
                ShowLines(input, picture, table);
        } else if (options.cSource) {
            ConvertCSource(input, output, table);
        } else {
            ConvertLines(input, output, table);
        }
    } catch (const CSourceError& error) {
        throw PlacedError(input.name(), error.line(), error.column(), error.reason());
    }
    // Reached only when nothing threw; otherwise Output's destructor removes the temporary file
    // and the target stays as it was.
    output.Commit();
}

int Fail(std::string_view message) {
    std::cerr << message << '\n';
    return kFailed;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = ParseOptions(std::span<const char* const>(argv + 1, argc - 1));
    } catch (const UsageError& error) {
        std::cerr << kProgram << ": " << error.what() << "\nTry '" << kProgram
                  << " --help' for more information.\n";
        return kWrongUsage;
    }
    if (options.help) {
        std::cout << UsageText();
        return 0;
    }
    if (options.version) {
        std::cout << kProgram << ' ' << BITREMAP_VERSION << '\n';
        return 0;
    }
    try {
        Convert(options);
    } catch (const PlacedError& error) {
        // This message is built with its place in the input, so it goes out without the program's
        // name in front.
        return Fail(error.message());
    } catch (const Error& error) {
        return Fail(std::string(kProgram) + ": " + ShownText(error.message()));
    } catch (const std::bad_alloc&) {
        return Fail(std::string(kProgram) + ": Not enough memory.");
    }
    return 0;
}
