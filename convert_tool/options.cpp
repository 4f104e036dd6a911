// SPDX-License-Identifier: MIT
#include "convert_tool/options.h"

#include <charconv>
#include <string_view>
#include <utility>
#include <vector>

namespace bitremap {

namespace {

// Turns the command line into Options in a single pass over the arguments. ParseOptions sorts each
// argument into input, option with a value or flag, and Apply and ApplyFlag record the last two in
// a Parsed. Rules that involve several options wait for Finish, so the order in which options are
// given does not matter to them. Whatever breaks a rule here leaves as a UsageError.
constexpr std::size_t kWidestPicture = 1024;
// The width of a picture of columns when none is given: a square of 8 × 8 pixels.
constexpr std::size_t kColumnsWidth = 8;

// The options that take a value, and whether an argument is one of them.
bool TakesValue(std::string_view name) {
    return name == "--table" || name == "--settings" || name == "--width" || name == "-o" ||
           name == "--output";
}

// Gives at least one part, and keeps empty ones: "a,,b" gives "a", "" and "b", and an empty text
// gives one empty part. The parts are views into text, so its characters must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return parts;
        text.remove_prefix(end + 1);
    }
}

std::size_t ParseWidth(std::string_view text) {
    std::size_t width = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), width);
    // The end must be the text's end, because from_chars stops quietly at the first character that
    // is no digit: "8x" would otherwise pass as 8. An empty text, a sign or a number too large for
    // size_t comes back as an error. 1 and 1024 pass; 0 and 1025 do not.
    if (error != std::errc() || end != text.data() + text.size() || width == 0 ||
        width > kWidestPicture)
        throw UsageError("--width needs a whole number from 1 to " +
                         std::to_string(kWidestPicture) + ", not '" + std::string(text) + "'");
    return width;
}

// What the arguments have said so far. The picture's settings stay apart from options until
// Finish, since --width or --columns may come before --show.
struct Parsed {
    Options options;
    // Empty until --width is given, as the default depends on whether --columns is given too.
    std::optional<std::size_t> width;
    bool columns = false;
    bool lsbFirst = false;
    bool show = false;
    bool inputGiven = false;
};

// Expects a name that TakesValue accepts. The last two branches take whatever name is left as the
// output, so a new option with a value needs its own branch ahead of them. A second --table or
// --settings is refused, while for --width and the output the last one given wins.
void Apply(Parsed& parsed, std::string_view name, std::string_view value) {
    Options& options = parsed.options;
    if (name == "--table") {
        if (options.table)
            throw UsageError("--table is given twice");
        options.table = ParseTableEntries(value);
    } else if (name == "--settings") {
        if (options.settings)
            throw UsageError("--settings is given twice");
        options.settings = std::filesystem::path(value);
    } else if (name == "--width") {
        parsed.width = ParseWidth(value);
    } else if (value != "-") {
        options.output = std::filesystem::path(value);
    } else {
        // Undoes an earlier output: "-o a -o -" ends at the standard output.
        options.output.reset();
    }
}

void ApplyFlag(Parsed& parsed, std::string_view name) {
    Options& options = parsed.options;
    if (name == "--help")
        options.help = true;
    else if (name == "--version")
        options.version = true;
    else if (name == "--c-source")
        options.cSource = true;
    else if (name == "--show")
        parsed.show = true;
    else if (name == "--columns")
        parsed.columns = true;
    else if (name == "--lsb-first")
        parsed.lsbFirst = true;
    else
        throw UsageError("unknown option '" + std::string(name) + "'");
}

// Runs once after the last argument, also when --help or --version is given, so a forbidden
// combination is reported even then.
void Finish(Parsed& parsed) {
    Options& options = parsed.options;
    if (options.table && options.settings)
        throw UsageError("--table and --settings cannot be given together");
    if (!parsed.show && (parsed.width || parsed.columns || parsed.lsbFirst))
        throw UsageError("--width, --columns and --lsb-first need --show");
    // A given width wins over both defaults: --columns alone gives 8, --columns with --width 3
    // gives 3, and neither gives 1.
    if (parsed.show)
        options.show = PictureLayout{parsed.width.value_or(parsed.columns ? kColumnsWidth : 1),
                                     parsed.columns, parsed.lsbFirst};
}

} // namespace

// Checks the number of entries, not what they say: each is stored as text, and one that is no
// integer fails only when a conversion reads it.
MappingTable ParseTableEntries(std::string_view entries) {
    const std::vector<std::string_view> lists = Split(entries, ':');
    const std::vector<std::string_view> sources = Split(lists.front(), ',');
    // Without exactly one colon the destinations stay empty, and the check below refuses the text.
    const std::vector<std::string_view> destinations =
        lists.size() == 2 ? Split(lists.back(), ',') : std::vector<std::string_view>();
    if (lists.size() != 2 || sources.size() != kRowCount || destinations.size() != kRowCount)
        throw UsageError("--table needs eight sources, a colon and eight destinations, as in "
                         "0,1,2,3,4,5,6,7:7,6,5,4,3,2,1,0");
    MappingTable table;
    // Pairs the lists by position: in 0,1,2,3,4,5,6,7:7,6,5,4,3,2,1,0 the first row gets source
    // "0" and destination "7". The strings are copies, so the table does not depend on entries
    // afterwards.
    for (std::size_t row = 0; row < table.rows.size(); ++row)
        table.rows[row] = {std::string(sources[row]), std::string(destinations[row])};
    return table;
}

Options ParseOptions(std::span<const char* const> arguments) {
    Parsed parsed;
    bool optionsEnded = false;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const std::string_view argument = arguments[k];
        // A lone "-" is an input, not an option, and after "--" even an argument such as "-x" is a
        // file name.
        const bool option = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        if (!option) {
            // Marked for "-" as well, which leaves options.input empty, so that "- font.c" is
            // still refused as two inputs.
            if (std::exchange(parsed.inputGiven, true))
                throw UsageError("only one input file can be given");
            if (argument != "-")
                parsed.options.input = std::filesystem::path(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Only the first "=" separates, so --output=a=b writes to "a=b". Without one, name is the
        // whole argument.
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        if (equals != std::string_view::npos) {
            if (!TakesValue(name))
                throw UsageError("option '" + std::string(name) + "' takes no value");
            Apply(parsed, name, argument.substr(equals + 1));
        } else if (argument.starts_with("-o") && argument.size() > 2) {
            // The attached form, as in -oOUT; "--output" does not match, as its second character
            // is a dash.
            Apply(parsed, "-o", argument.substr(2));
        } else if (TakesValue(name)) {
            if (k + 1 == arguments.size())
                throw UsageError("option '" + std::string(name) + "' needs a value");
            // Takes the next argument whatever it looks like, and steps k past it so that the loop
            // does not read it again: "-o --show" writes to a file named "--show".
            Apply(parsed, name, arguments[++k]);
        } else {
            ApplyFlag(parsed, name);
        }
    }
    Finish(parsed);
    return parsed.options;
}

std::string UsageText() {
    // A raw string, printed with its line breaks and spaces as they stand here. The default widths
    // and exit statuses are written out by hand, so a change to kColumnsWidth or to main's
    // statuses has to be repeated in this text.
    return R"(Usage: bitremap-convert [--table ENTRIES | --settings FILE] [--c-source]
                        [--show [--width N] [--columns] [--lsb-first]] [-o OUT] [IN]
Re-orders the bits of byte values as the bitremap window does, for scripts and builds.
Reads IN, or the standard input when IN is absent or "-", and writes OUT, or the
standard output. On an error nothing is written and OUT stays as it was.

The table:
  --table ENTRIES    the sources of rows a to h, a colon and their destinations,
                     each list separated by commas; 0,1,2,3,4,5,6,7:7,6,5,4,3,2,1,0
                     mirrors every value
  --settings FILE    the table of a settings file that the window saved
                     (default: savc in the working directory, if it is there;
                     else the table that maps every bit to itself)
What is converted:
                     by default each line, as the window's "ok" converts it
  --c-source         the byte values of a C or C++ file, each written back in its
                     own notation; everything else stays exactly as it is
  --show             the values before and after, as pixels (█ set, · clear),
                     in place of the result
  --width N          N values side by side (default 1, or 8 with --columns)
  --columns          each value a column of pixels, for fonts stored by column
  --lsb-first        bit 0 first, leftmost or at the top (default: bit 7)
  -o, --output OUT   write to OUT; it is replaced only by a whole result
  --help             show this help and exit
  --version          show the version and exit

Exit status: 0 on success, 1 when the input, the table or a file fails,
2 when the command line is wrong.
)";
}

} // namespace bitremap
