// crunch: the screen cruncher. Turns a readable screen source into a block in TheDraw's crunched
// text-screen encoding and writes it out as a C++ array definition.
//
//   crunch --name NAME --columns C --rows R --length L --include HEADER --output FILE.cpp
//          [--trim] [--cells FILE] SOURCE
//
// The block decodes to exactly R rows of exactly C cells (C at most 80) and is exactly L bytes long.
// With --trim, each row leaves out its trailing blanks (spaces on black, whatever their foreground):
// it ends at its last other cell, so rows are of up to C cells and the cells beyond keep what the screen
// held. When
// --cells is given, the decoded screen is also written there as R x 80 raw text cells (character byte,
// attribute byte), for looking at it.
//
// Source format (UTF-8 text, three sections, each opened by a line holding only its name):
//
//   # Anything before the first section is a comment.
//   @legend
//   K 00   black          one entry a line: a key, its attribute, an optional description.
//   w 5F   white on magenta
//                         The key is one printable ASCII character other than a space; the attribute is
//                         two hex digits, background 0-7 then foreground 0-F (bit 7, blink, is not used).
//                         Blank lines and lines starting with '#' are skipped here.
//   @art
//   R lines of art, one character a cell, in the Unicode characters of code page 437: block graphics
//   (█ ▀ ▄ ▌ ▐ ░ ▒ ▓), box drawing (─ │ ┌ ╔ ═ ...), · (U+00B7) for character 250, ∙ for 249, and so on.
//   Every line is taken as art, whatever it holds. A line shorter than C is filled up with spaces (editors
//   drop trailing blanks); a longer one is an error. Characters below 20h are written with their
//   code-page-437 pictures (☺ ♥ ► ...), the no-break space U+00A0 is character 255.
//   @colour
//   R lines of exactly C legend keys: the attribute of the cell at the same place in the art.
//
// Encoding. Every block begins with a foreground and a background code, ends with a new-line code, writes
// R new-line codes in all, and uses neither the blink code nor the codes 1C-1F. The cruncher first finds
// the shortest encoding: colour codes only where a cell's attribute differs from the one before (only the
// part that differs), and each stretch of identical cells as a run where that is shorter than single
// cells. If the target length is longer, it adds bytes only in ways that decode to the same screen, in
// this order:
//   1. short runs written as single cells, shortest first, as long as each fits in what is missing;
//   2. a few cells of the shortest remaining run peeled off and written as single cells after it;
//   3. colours restated at row starts (a foreground or background code that changes nothing).
// A target below the shortest encoding, or above what these choices can reach, fails with a message.
// The block is decoded again and compared with the source before anything is written.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bios/cp437.h"
#include "byte_array_source.h"

namespace {

constexpr std::uint8_t newLineCode = 0x18;
constexpr std::uint8_t spaceRunCode = 0x19;
constexpr std::uint8_t charRunCode = 0x1A;
constexpr int rowCells = 80;
constexpr int maxRun = 256;

struct Cell {
    std::uint8_t character = 0x20;
    std::uint8_t attribute = 0x00;
    friend bool operator==(Cell, Cell) = default;
};

struct Screen {
    std::vector<std::vector<Cell>> rows;
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "crunch: error: %s\n", message.c_str());
    std::exit(1);
}

std::string lineContext(const std::string& file, int line) {
    return file + ":" + std::to_string(line) + ": ";
}

// ---- reading the source --------------------------------------------------------------------------------

std::vector<char32_t> decodeUtf8(const std::string& text, const std::string& where) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        auto code = bios::decodeUtf8(text, i);
        if (!code) fail(where + "bad UTF-8");
        out.push_back(*code);
    }
    return out;
}

// Art is drawn in the characters' pictures: a control code stands for itself only as its glyph (a
// smiley for 01h, and so on), never as the raw control character.
std::uint8_t cp437Of(char32_t code, const std::string& where) {
    auto character = bios::cp437Of(code);
    if (!character || *character < 0x20) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "U+%04X", unsigned(code));
        fail(where + "character " + buffer + " is not in code page 437");
    }
    return *character;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

Screen readSource(const std::string& file, int columns, int rows) {
    std::ifstream in(file, std::ios::binary);
    if (!in) fail("cannot open " + file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }

    std::size_t at = 0;
    auto expectSection = [&](std::string_view name) {
        if (at >= lines.size() || lines[at] != name)
            fail(lineContext(file, int(at) + 1) + "expected a line holding only " + std::string(name));
        ++at;
    };
    while (at < lines.size() && lines[at] != "@legend") ++at; // the leading comment
    expectSection("@legend");

    std::map<char, std::uint8_t> legend;
    for (; at < lines.size() && lines[at] != "@art"; ++at) {
        const std::string& line = lines[at];
        const std::string where = lineContext(file, int(at) + 1);
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string key, attribute;
        fields >> key >> attribute;
        if (key.size() != 1 || key[0] <= 0x20 || key[0] >= 0x7F)
            fail(where + "a legend key is one printable ASCII character");
        if (attribute.size() != 2 || hexDigit(attribute[0]) < 0 || hexDigit(attribute[0]) > 7 ||
            hexDigit(attribute[1]) < 0)
            fail(where + "a legend attribute is two hex digits, background 0-7 and foreground 0-F");
        if (legend.count(key[0])) fail(where + "key '" + key + "' is defined twice");
        legend[key[0]] = std::uint8_t(hexDigit(attribute[0]) << 4 | hexDigit(attribute[1]));
    }
    expectSection("@art");

    Screen screen;
    screen.rows.assign(rows, std::vector<Cell>(columns));
    for (int row = 0; row < rows; ++row, ++at) {
        if (at >= lines.size()) fail(file + ": the art has fewer than " + std::to_string(rows) + " lines");
        const std::string where = lineContext(file, int(at) + 1);
        const auto text = decodeUtf8(lines[at], where);
        if (int(text.size()) > columns)
            fail(where + "art line of " + std::to_string(text.size()) + " cells, more than " +
                 std::to_string(columns));
        for (std::size_t column = 0; column < text.size(); ++column)
            screen.rows[row][column].character = cp437Of(text[column], where);
    }
    expectSection("@colour");
    for (int row = 0; row < rows; ++row, ++at) {
        if (at >= lines.size())
            fail(file + ": the colour layer has fewer than " + std::to_string(rows) + " lines");
        const std::string where = lineContext(file, int(at) + 1);
        const std::string& line = lines[at];
        if (int(line.size()) != columns)
            fail(where + "colour line of " + std::to_string(line.size()) + " keys, not " +
                 std::to_string(columns));
        for (int column = 0; column < columns; ++column) {
            const auto found = legend.find(line[column]);
            if (found == legend.end())
                fail(where + "key '" + std::string(1, line[column]) + "' at column " +
                     std::to_string(column) + " is not in the legend");
            screen.rows[row][column].attribute = found->second;
        }
    }
    for (; at < lines.size(); ++at)
        if (!lines[at].empty()) fail(lineContext(file, int(at) + 1) + "text after the colour layer");
    return screen;
}

bool isBlank(Cell cell) {
    return cell.character == 0x20 && (cell.attribute & 0x70) == 0;
}

void trimTrailingBlanks(Screen& screen) {
    for (auto& row : screen.rows)
        while (!row.empty() && isBlank(row.back())) row.pop_back();
}

// ---- encoding ------------------------------------------------------------------------------------------

// A stretch of identical cells within a row, and how it is written.
struct Stretch {
    int row = 0;
    int column = 0;
    int length = 0;
    Cell cell;
    bool asRun = false; // otherwise single cells
    int peeled = 0;     // with asRun: this many of its cells follow the run as single cells
};

bool mustRun(const Stretch& s) {
    return s.cell.character < 0x20;
}
int runCost(const Stretch& s) {
    return s.cell.character == 0x20 ? 2 : 3;
}
int runsFor(int cells) {
    return (cells + maxRun - 1) / maxRun;
}

int stretchCost(const Stretch& s) {
    if (!s.asRun) return s.length;
    return runsFor(s.length - s.peeled) * runCost(s) + s.peeled;
}

struct Plan {
    std::vector<Stretch> stretches;                         // in screen order
    std::vector<bool> restateForeground, restateBackground; // per row
};

struct Emitter {
    std::vector<std::uint8_t> bytes;
    int foreground = -1, background = -1;

    void setForeground(int value, bool always) {
        if (always || value != foreground) bytes.push_back(std::uint8_t(value));
        foreground = value;
    }
    void setBackground(int value, bool always) {
        if (always || value != background) bytes.push_back(std::uint8_t(0x10 + value));
        background = value;
    }
    void run(Cell cell, int count) {
        while (count > 0) {
            const int n = std::min(count, maxRun);
            if (cell.character == 0x20) {
                bytes.insert(bytes.end(), {spaceRunCode, std::uint8_t(n - 1)});
            } else {
                bytes.insert(bytes.end(), {charRunCode, std::uint8_t(n - 1), cell.character});
            }
            count -= n;
        }
    }
};

std::vector<std::uint8_t> emit(const Plan& plan, int rows) {
    Emitter out;
    std::size_t next = 0;
    for (int row = 0; row < rows; ++row) {
        bool rowStart = true;
        for (; next < plan.stretches.size() && plan.stretches[next].row == row; ++next) {
            const Stretch& s = plan.stretches[next];
            const bool first = row == 0 && rowStart; // every block begins with both colour codes
            out.setForeground(s.cell.attribute & 0x0F, first || (rowStart && plan.restateForeground[row]));
            out.setBackground(s.cell.attribute >> 4, first || (rowStart && plan.restateBackground[row]));
            rowStart = false;
            if (s.asRun) {
                out.run(s.cell, s.length - s.peeled);
                out.bytes.insert(out.bytes.end(), s.peeled, s.cell.character);
            } else {
                out.bytes.insert(out.bytes.end(), s.length, s.cell.character);
            }
        }
        out.bytes.push_back(newLineCode);
    }
    return out.bytes;
}

Plan shortestPlan(const Screen& screen) {
    Plan plan;
    const int rows = int(screen.rows.size());
    plan.restateForeground.assign(rows, false);
    plan.restateBackground.assign(rows, false);
    for (int row = 0; row < rows; ++row) {
        const auto& cells = screen.rows[row];
        for (int column = 0; column < int(cells.size());) {
            Stretch s{row, column, 0, cells[column]};
            while (column < int(cells.size()) && cells[column] == s.cell) ++s.length, ++column;
            s.asRun = mustRun(s) || runsFor(s.length) * runCost(s) < s.length;
            plan.stretches.push_back(s);
        }
    }
    return plan;
}

// Adds exactly `missing` bytes by choices that decode to the same screen; returns what is still missing
// when the choices run out. `report` collects what was done.
int lengthen(Plan& plan, const Screen& screen, int missing, std::vector<std::string>& report) {
    // 1. Short runs as single cells, shortest first.
    std::vector<Stretch*> runs;
    for (auto& s : plan.stretches)
        if (s.asRun && !mustRun(s)) runs.push_back(&s);
    std::stable_sort(runs.begin(), runs.end(), [](const Stretch* a, const Stretch* b) {
        return a->length - runCost(*a) < b->length - runCost(*b);
    });
    int converted = 0, convertedBytes = 0;
    for (Stretch* s : runs) {
        const int gain = s->length - stretchCost(*s);
        if (gain > missing) continue;
        s->asRun = false;
        missing -= gain, convertedBytes += gain, ++converted;
    }
    if (converted)
        report.push_back(std::to_string(converted) + " runs written as single cells (+" +
                         std::to_string(convertedBytes) + ")");

    // 2. Peel cells off the shortest run that is left.
    if (missing > 0) {
        for (Stretch* s : runs) {
            if (!s->asRun || s->length - 1 < missing) continue;
            s->peeled = missing;
            report.push_back("a run of " + std::to_string(s->length) + " cells at row " +
                             std::to_string(s->row) + ", column " + std::to_string(s->column) +
                             " split into a run and " + std::to_string(missing) + " single cells (+" +
                             std::to_string(missing) + ")");
            missing = 0;
            break;
        }
    }

    // 3. Restate colours at row starts, from the second row on.
    int restated = 0;
    std::uint8_t before = 0;
    std::size_t next = 0;
    for (int row = 0; row < int(screen.rows.size()) && missing > 0; ++row) {
        while (next < plan.stretches.size() && plan.stretches[next].row < row)
            before = plan.stretches[next++].cell.attribute;
        if (row == 0 || next >= plan.stretches.size() || plan.stretches[next].row != row) continue;
        const std::uint8_t first = plan.stretches[next].cell.attribute;
        if ((first & 0x0F) == (before & 0x0F) && missing > 0)
            plan.restateForeground[row] = true, --missing, ++restated;
        if ((first & 0xF0) == (before & 0xF0) && missing > 0)
            plan.restateBackground[row] = true, --missing, ++restated;
    }
    if (restated)
        report.push_back(std::to_string(restated) + " colour codes restated at row starts (+" +
                         std::to_string(restated) + ")");
    return missing;
}

// ---- checking ------------------------------------------------------------------------------------------

// Decodes the block again, the way the program's decoder does, and checks it against the source and the
// rules every built-in block keeps.
void verify(const std::vector<std::uint8_t>& block, const Screen& screen, std::vector<Cell>& cells) {
    const int rows = int(screen.rows.size());
    cells.assign(std::size_t(rows + 1) * rowCells, Cell{0, 0});
    std::vector<bool> written(cells.size(), false);
    if (block.empty() || block.front() >= newLineCode)
        fail("internal: the block does not begin with a colour code");
    if (block.back() != newLineCode) fail("internal: the block does not end with a new line");
    std::size_t line = 0, position = 0;
    std::uint8_t attribute = 0;
    int newLines = 0;
    auto put = [&](std::uint8_t character) {
        if (position >= cells.size()) fail("internal: the block writes past its last row");
        cells[position] = {character, attribute};
        written[position++] = true;
    };
    for (std::size_t i = 0; i < block.size(); ++i) {
        const std::uint8_t code = block[i];
        if (code >= 0x20) {
            put(code);
        } else if (code < 0x10) {
            attribute = std::uint8_t((attribute & 0xF0) | code);
        } else if (code < 0x18) {
            attribute = std::uint8_t((attribute & 0x8F) | (code - 0x10) << 4);
        } else if (code == newLineCode) {
            line += rowCells, position = line, ++newLines;
        } else if (code == spaceRunCode || code == charRunCode) {
            const std::size_t operands = code == spaceRunCode ? 1 : 2;
            if (i + operands >= block.size()) fail("internal: a run is cut off at the end of the block");
            const int count = block[i + 1] + 1;
            const std::uint8_t character = code == spaceRunCode ? 0x20 : block[i + 2];
            for (int k = 0; k < count; ++k) put(character);
            i += operands;
        } else {
            fail("internal: the block uses code " + std::to_string(code));
        }
    }
    if (newLines != rows) fail("internal: the block has " + std::to_string(newLines) + " new lines");
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < rowCells; ++column) {
            const std::size_t at = std::size_t(row) * rowCells + column;
            const int columns = int(screen.rows[row].size());
            if (written[at] != (column < columns) ||
                (column < columns && !(cells[at] == screen.rows[row][column])))
                fail("internal: the block does not decode to the source at row " + std::to_string(row) +
                     ", column " + std::to_string(column));
        }
    cells.resize(std::size_t(rows) * rowCells);
}

// ---- output --------------------------------------------------------------------------------------------

void writeSource(const std::string& file, const std::string& name, const std::string& include,
                 const std::string& sourceName, const std::vector<std::uint8_t>& block) {
    std::ostringstream out;
    out << "// Made by the screen cruncher from " << sourceName << ". Edit that source, not this file.\n";
    out << "#include \"" << include << "\"\n\n";
    out << byteArrayDefinition(name, block);
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f << out.str();
    if (!f) fail("cannot write " + file);
}

void writeCells(const std::string& file, const std::vector<Cell>& cells) {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    for (Cell c : cells) f.put(char(c.character)).put(char(c.attribute));
    if (!f) fail("cannot write " + file);
}

struct Options {
    std::string name, include, output, cells, source;
    int columns = 0, rows = 0, length = 0;
    bool trim = false;
};

Options parseOptions(int argc, char** argv) {
    Options o;
    auto number = [](const std::string& flag, const char* text, int low, int high) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (*text == '\0' || *end != '\0' || value < low || value > high)
            fail(flag + " wants a number from " + std::to_string(low) + " to " + std::to_string(high));
        return int(value);
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--trim") {
            o.trim = true;
            continue;
        }
        if (arg.rfind("--", 0) == 0 && !hasValue) fail(arg + " wants a value");
        if (arg == "--name")
            o.name = argv[++i];
        else if (arg == "--include")
            o.include = argv[++i];
        else if (arg == "--output")
            o.output = argv[++i];
        else if (arg == "--cells")
            o.cells = argv[++i];
        else if (arg == "--columns")
            o.columns = number(arg, argv[++i], 1, rowCells);
        else if (arg == "--rows")
            o.rows = number(arg, argv[++i], 1, 400);
        else if (arg == "--length")
            o.length = number(arg, argv[++i], 1, 65535);
        else if (arg.rfind("--", 0) == 0)
            fail("unknown option " + arg);
        else if (o.source.empty())
            o.source = arg;
        else
            fail("more than one source given");
    }
    if (o.name.empty() || o.include.empty() || o.output.empty() || o.source.empty() || !o.columns ||
        !o.rows || !o.length)
        fail("usage: crunch --name NAME --columns C --rows R --length L --include HEADER --output FILE.cpp "
             "[--trim] [--cells FILE] SOURCE");
    return o;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    Screen screen = readSource(options.source, options.columns, options.rows);
    if (options.trim) trimTrailingBlanks(screen);

    Plan plan = shortestPlan(screen);
    const int shortest = int(emit(plan, options.rows).size());
    if (shortest > options.length)
        fail(options.source + ": " + options.name + " needs at least " + std::to_string(shortest) +
             " bytes, but its length is to be " + std::to_string(options.length) + ": simplify the art by " +
             std::to_string(shortest - options.length) + " bytes (fewer colour changes, longer stretches)");

    std::vector<std::string> report;
    const int missing = lengthen(plan, screen, options.length - shortest, report);
    if (missing > 0)
        fail(options.source + ": " + options.name + " reaches at most " +
             std::to_string(options.length - missing) + " bytes, but its length is to be " +
             std::to_string(options.length) + ": the art is too plain by " + std::to_string(missing) +
             " bytes");

    const std::vector<std::uint8_t> block = emit(plan, options.rows);
    if (int(block.size()) != options.length)
        fail("internal: the block came out at " + std::to_string(block.size()));
    std::vector<Cell> cells;
    verify(block, screen, cells);

    const auto slash = options.source.find_last_of('/');
    writeSource(options.output, options.name, options.include,
                slash == std::string::npos ? options.source : options.source.substr(slash + 1), block);
    if (!options.cells.empty()) writeCells(options.cells, cells);

    std::string summary;
    for (const auto& r : report) summary += (summary.empty() ? "" : "; ") + r;
    std::printf("crunch: %s: %d bytes (shortest %d%s%s)\n", options.name.c_str(), options.length, shortest,
                summary.empty() ? "" : "; ", summary.c_str());
    return 0;
}
