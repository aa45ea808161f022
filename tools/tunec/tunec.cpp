// tunec: the tune compiler. Turns a tune written in a small text tracker notation into a RAD version 1
// module, written out as a C++ array definition and as a .rad file.
//
//   tunec --symbol NAMESPACE::NAME --output FILE.cpp [--include HEADER] [--rad FILE.rad]
//         [--length BYTES] SOURCE
//
// With --length the module is brought to exactly that many bytes by filling up its credit text (the
// module's description) with spaces; a tune that is already longer fails, saying by how much.
//
// Source notation (UTF-8 text; a '#' at the start of a word starts a comment; blank lines are skipped):
//
//   speed 6                  ticks per line, 0 to 31 (flags bits 0-4)
//   ticks 50                 50 ticks a second (the fast timer), or 18 for the PC's standard rate
//   channels 4               how many channel columns the pattern rows have, 1 to 9
//   credit "text"            one line of the credit text (the description); lines are joined with CR LF
//   instrument 3 snare       instrument number 1 to 31 and a name for the reader; then its lines,
//                            up to the next keyword:
//     modulator multiple=1 level=10 attack=15 decay=5 sustain=7 release=6 wave=0 [tremolo vibrato
//               sustained ksr] [ksl=0]
//     carrier   the same fields
//     feedback 7             0 to 7
//     connection fm          fm (the modulator drives the carrier) or additive (both are heard)
//   order 0 0 1 1 >2         pattern numbers 0 to 31; >N jumps to order position N
//   pattern 2                pattern number 0 to 31; then its rows, in ascending line order, up to
//                            the next keyword:
//     00 | C-4 01 ... | ... .. C60 | === .. ... | D#2 05 D00
//
// A row is a line number (0 to 63) and one cell per channel column, separated by '|'; rows that are not
// written store nothing. A cell is a note, then optionally an instrument (two digits) and an effect (its
// hexadecimal digit and a two-digit decimal parameter, as "C60" or "D00"); "..." or an empty cell is no
// note, "===" a key-off. Notes are written in scientific pitch: C#4 is note 1 (C sharp) of block 4 and
// C-5 note 12 of block 4, the C that ends the block.
//
// What is written is checked before anything is output: every named instrument defined, every pattern in
// the order list written, every jump inside the list, and the module at most 64 KiB. Errors name the
// source line ("file:line: what is wrong") and the tool exits with status 1.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "byte_array_source.h"
#include "music/rad_format.h"

namespace {

// A fault in the source or the options: main() reports it and exits with status 1.
struct Failure {
    std::string message;
};

[[noreturn]] void fail(const std::string& message) {
    throw Failure{message};
}

// ---- the tune as written -----------------------------------------------------------------------------

struct Operator {
    int multiple = 0, level = 0, ksl = 0, attack = 0, decay = 0, sustain = 0, release = 0, wave = 0;
    bool tremolo = false, vibrato = false, sustained = false, ksr = false;

    std::uint8_t reg20() const {
        return std::uint8_t(tremolo << 7 | vibrato << 6 | sustained << 5 | ksr << 4 | multiple);
    }
    std::uint8_t reg40() const { return std::uint8_t(ksl << 6 | level); }
    std::uint8_t reg60() const { return std::uint8_t(attack << 4 | decay); }
    std::uint8_t reg80() const { return std::uint8_t(sustain << 4 | release); }
};

struct Instrument {
    int number = 0;
    int line = 0; // where it is defined, for messages
    Operator modulator, carrier;
    int feedback = 0;
    bool additive = false;

    // The record's 11 register bytes: carrier before modulator in each pair, as the format keeps them.
    std::array<std::uint8_t, music::instrumentRecordSize> record() const {
        return {carrier.reg20(),
                modulator.reg20(),
                carrier.reg40(),
                modulator.reg40(),
                carrier.reg60(),
                modulator.reg60(),
                carrier.reg80(),
                modulator.reg80(),
                std::uint8_t(feedback << 1 | int(additive)),
                std::uint8_t(carrier.wave),
                std::uint8_t(modulator.wave)};
    }
};

struct Cell {
    std::uint8_t note = 0;  // 1-12 a note, 15 key-off, 0 none
    std::uint8_t block = 0; // 0-7
    std::uint8_t instrument = 0;
    std::uint8_t effect = 0, parameter = 0;
    bool empty() const { return note == 0 && instrument == 0 && effect == 0 && parameter == 0; }
};

struct Row {
    int number = 0;
    std::array<Cell, music::channelCount> cells{};
};

struct Pattern {
    std::vector<Row> rows;
};

struct Tune {
    int speed = 6;
    bool standardRate = false;
    int channels = 0;
    std::vector<std::string> credit;
    std::map<int, Instrument> instruments;
    std::vector<std::uint8_t> order; // entries as stored: bit 7 = jump
    int orderLine = 0;
    std::map<int, Pattern> patterns;
};

// ---- reading ------------------------------------------------------------------------------------------

class Reader {
  public:
    Reader(std::string file, std::string text) : file_(std::move(file)) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) lines_.push_back(line);
    }

    Tune read() {
        Tune tune;
        for (number_ = 1; number_ <= int(lines_.size()); ++number_) {
            std::string text = withoutComment(lines_[number_ - 1]);
            std::vector<std::string> words = split(text);
            if (words.empty()) continue;
            const std::string& keyword = words[0];
            if (keyword == "speed") {
                tune.speed = number(one(words), "speed", 0, music::speedBits);
            } else if (keyword == "ticks") {
                const std::string rate = one(words);
                if (rate == "50")
                    tune.standardRate = false;
                else if (rate == "18")
                    tune.standardRate = true;
                else
                    error("ticks is 50 (the fast timer) or 18 (the standard rate), not " + rate);
            } else if (keyword == "channels") {
                tune.channels = number(one(words), "channels", 1, music::channelCount);
            } else if (keyword == "credit") {
                tune.credit.push_back(quoted(text));
            } else if (keyword == "instrument") {
                readInstrument(tune, words);
            } else if (keyword == "order") {
                readOrder(tune, words);
            } else if (keyword == "pattern") {
                readPattern(tune, words);
            } else {
                error("unknown keyword '" + keyword + "'");
            }
        }
        check(tune);
        return tune;
    }

  private:
    [[noreturn]] void error(const std::string& message) const { errorAt(number_, message); }
    [[noreturn]] void errorAt(int line, const std::string& message) const {
        fail(file_ + ":" + std::to_string(line) + ": " + message);
    }

    static std::string withoutComment(const std::string& line) {
        // A comment starts with a '#' that begins a word: the sharp of a note (C#4) is not one, nor is a
        // '#' inside a quoted credit line.
        bool inQuotes = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '"') inQuotes = !inQuotes;
            const bool startsWord = i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t' || line[i - 1] == '|';
            if (line[i] == '#' && startsWord && !inQuotes) return line.substr(0, i);
        }
        return line;
    }

    static std::vector<std::string> split(const std::string& text) {
        std::vector<std::string> words;
        std::istringstream in(text);
        for (std::string word; in >> word;) words.push_back(word);
        return words;
    }

    std::string one(const std::vector<std::string>& words) const {
        if (words.size() != 2) error(words[0] + " wants exactly one value");
        return words[1];
    }

    int number(const std::string& text, const std::string& what, int low, int high) const {
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || value < low || value > high)
            error(what + " wants a number from " + std::to_string(low) + " to " + std::to_string(high) +
                  ", not '" + text + "'");
        return int(value);
    }

    std::string quoted(const std::string& text) const {
        const std::size_t open = text.find('"'), close = text.rfind('"');
        if (open == std::string::npos || close == open) error("credit wants its text in double quotes");
        if (!split(text.substr(close + 1)).empty()) error("nothing may follow the credit's closing quote");
        std::string credit = text.substr(open + 1, close - open - 1);
        for (unsigned char c : credit)
            if (c < 0x20 || c > 0x7E) error("the credit text is printable ASCII only");
        return credit;
    }

    static bool isKeyword(const std::string& word) {
        for (const char* keyword : {"speed", "ticks", "channels", "credit", "instrument", "order", "pattern"})
            if (word == keyword) return true;
        return false;
    }

    // The lines that follow a block's opening line up to the next keyword, comments and blank lines
    // skipped; each handler sees the words of one such line (and its text) with number_ set to it.
    template <typename Handler>
    void readBlock(Handler handle) {
        while (number_ < int(lines_.size())) {
            const int next = number_ + 1;
            const std::string text = withoutComment(lines_[next - 1]);
            const std::vector<std::string> words = split(text);
            if (!words.empty() && isKeyword(words[0])) return;
            number_ = next;
            if (!words.empty()) handle(words, text);
        }
    }

    void readInstrument(Tune& tune, const std::vector<std::string>& words) {
        if (words.size() < 2) error("instrument wants its number (1 to 31) and a name");
        Instrument instrument;
        instrument.number = number(words[1], "instrument", 1, music::instrumentCount);
        instrument.line = number_;
        if (tune.instruments.count(instrument.number))
            error("instrument " + words[1] + " is defined twice (first at line " +
                  std::to_string(tune.instruments[instrument.number].line) + ")");
        bool seenModulator = false, seenCarrier = false;
        readBlock([&](const std::vector<std::string>& fields, const std::string&) {
            const std::string& what = fields[0];
            if (what == "modulator" || what == "carrier") {
                readOperator(what == "modulator" ? instrument.modulator : instrument.carrier, fields);
                (what == "modulator" ? seenModulator : seenCarrier) = true;
            } else if (what == "feedback") {
                instrument.feedback = number(one(fields), "feedback", 0, 7);
            } else if (what == "connection") {
                const std::string kind = one(fields);
                if (kind != "fm" && kind != "additive") error("connection is fm or additive, not " + kind);
                instrument.additive = kind == "additive";
            } else {
                error("an instrument has modulator, carrier, feedback and connection lines, not '" + what +
                      "'");
            }
        });
        if (!seenModulator || !seenCarrier)
            errorAt(instrument.line, "instrument " + words[1] + " needs a modulator and a carrier line");
        tune.instruments[instrument.number] = instrument;
    }

    void readOperator(Operator& op, const std::vector<std::string>& fields) const {
        const std::map<std::string, std::pair<int*, int>> numbers = {
            {"multiple", {&op.multiple, 15}}, {"level", {&op.level, 63}}, {"ksl", {&op.ksl, 3}},
            {"attack", {&op.attack, 15}},     {"decay", {&op.decay, 15}}, {"sustain", {&op.sustain, 15}},
            {"release", {&op.release, 15}},   {"wave", {&op.wave, 3}},
        };
        const std::map<std::string, bool*> flags = {{"tremolo", &op.tremolo},
                                                    {"vibrato", &op.vibrato},
                                                    {"sustained", &op.sustained},
                                                    {"ksr", &op.ksr}};
        for (std::size_t i = 1; i < fields.size(); ++i) {
            const std::string& field = fields[i];
            const std::size_t equals = field.find('=');
            if (equals == std::string::npos) {
                auto flag = flags.find(field);
                if (flag == flags.end()) error("unknown operator flag '" + field + "'");
                *flag->second = true;
                continue;
            }
            const std::string name = field.substr(0, equals);
            auto entry = numbers.find(name);
            if (entry == numbers.end()) error("unknown operator field '" + name + "'");
            *entry->second.first = number(field.substr(equals + 1), name, 0, entry->second.second);
        }
    }

    void readOrder(Tune& tune, const std::vector<std::string>& words) {
        if (!tune.order.empty()) error("the order list is given twice");
        tune.orderLine = number_;
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (words[i][0] == '>')
                tune.order.push_back(std::uint8_t(
                    music::jumpBit | number(words[i].substr(1), "a jump", 0, music::jumpBit - 1)));
            else
                tune.order.push_back(
                    std::uint8_t(number(words[i], "an order entry", 0, music::patternCount - 1)));
        }
        if (tune.order.empty()) error("the order list is empty");
        if (tune.order.size() > 127) error("the order list has more than 127 entries");
    }

    void readPattern(Tune& tune, const std::vector<std::string>& words) {
        if (tune.channels == 0) error("say how many channels the rows have (channels N) before a pattern");
        const int patternNumber = number(one(words), "pattern", 0, music::patternCount - 1);
        if (tune.patterns.count(patternNumber)) error("pattern " + words[1] + " is written twice");
        Pattern pattern;
        readBlock([&](const std::vector<std::string>&, const std::string& text) {
            pattern.rows.push_back(readRow(tune, text));
            const auto& rows = pattern.rows;
            if (rows.size() > 1 && rows.back().number <= rows[rows.size() - 2].number)
                error("line " + std::to_string(rows.back().number) + " comes after line " +
                      std::to_string(rows[rows.size() - 2].number) + ": rows go in ascending order");
        });
        tune.patterns[patternNumber] = pattern;
    }

    Row readRow(const Tune& tune, const std::string& text) const {
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
            parts.push_back(text.substr(start, bar - start));
        parts.push_back(text.substr(start));
        Row row;
        const std::vector<std::string> lineNumber = split(parts[0]);
        if (lineNumber.size() != 1) error("a row starts with its line number and a '|'");
        row.number = number(lineNumber[0], "a row's line number", 0, music::linesPerPattern - 1);
        if (int(parts.size()) - 1 > tune.channels)
            error("the row has " + std::to_string(parts.size() - 1) + " cells, but the tune has " +
                  std::to_string(tune.channels) + " channels");
        bool any = false;
        for (std::size_t channel = 0; channel + 1 < parts.size(); ++channel) {
            row.cells[channel] = readCell(tune, split(parts[channel + 1]));
            any = any || !row.cells[channel].empty();
        }
        if (!any) error("the row holds nothing: leave it out");
        return row;
    }

    Cell readCell(const Tune& tune, const std::vector<std::string>& tokens) const {
        Cell cell;
        if (tokens.empty()) return cell;
        if (tokens.size() > 3) error("a cell is a note, an instrument and an effect, no more");
        readNote(tokens[0], cell);
        bool haveInstrument = false, haveEffect = false;
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            const std::string& token = tokens[i];
            if (token.size() == 2 && !haveInstrument && !haveEffect) {
                haveInstrument = true;
                if (token == "..") continue;
                cell.instrument = std::uint8_t(number(token, "an instrument", 1, music::instrumentCount));
                if (!tune.instruments.count(cell.instrument))
                    error("instrument " + token + " is not defined");
            } else if (token.size() == 3 && !haveEffect) {
                haveEffect = true;
                if (token == "...") continue;
                const char digit = token[0];
                const char* hex = "0123456789ABCDEF";
                const char* found = std::char_traits<char>::find(hex, 16, digit);
                if (!found)
                    error("an effect starts with its hexadecimal digit (0-9, A-F), not '" + token + "'");
                cell.effect = std::uint8_t(found - hex);
                cell.parameter = std::uint8_t(number(token.substr(1), "an effect parameter", 0, 99));
                if (cell.effect == 0 && cell.parameter != 0)
                    error("effect 0 is no effect and takes no parameter");
            } else {
                error("'" + token +
                      "' is neither an instrument (two digits) nor an effect (three characters)");
            }
        }
        if (cell.instrument && cell.note == 0)
            error("an instrument is only loaded with a note (or a key-off ===)");
        return cell;
    }

    void readNote(const std::string& token, Cell& cell) const {
        if (token == "..." || token == "---") return;
        if (token == "===") {
            cell.note = music::keyOffNote;
            return;
        }
        static const std::map<std::string, int> semitones = {{"C-", 0}, {"C#", 1}, {"D-", 2},  {"D#", 3},
                                                             {"E-", 4}, {"F-", 5}, {"F#", 6},  {"G-", 7},
                                                             {"G#", 8}, {"A-", 9}, {"A#", 10}, {"B-", 11}};
        auto found = token.size() == 3 ? semitones.find(token.substr(0, 2)) : semitones.end();
        if (found == semitones.end() || token[2] < '0' || token[2] > '9')
            error("'" + token + "' is not a note (C-4, C#4 ... B-4, === for a key-off, ... for none)");
        const int octave = token[2] - '0';
        // The block's twelve notes run from C sharp up to the C above: a C is the last note of the block
        // below its octave.
        const int block = found->second == 0 ? octave - 1 : octave;
        if (block < 0 || block > 7) error("'" + token + "' is outside the chip's range (C#0 to C-8)");
        cell.note = std::uint8_t(found->second == 0 ? 12 : found->second);
        cell.block = std::uint8_t(block);
    }

    void check(const Tune& tune) const {
        if (tune.order.empty()) errorAt(int(lines_.size()), "the tune has no order list");
        for (std::size_t i = 0; i < tune.order.size(); ++i) {
            const std::uint8_t entry = tune.order[i];
            if (entry & music::jumpBit) {
                const std::uint8_t target = std::uint8_t(entry & ~music::jumpBit);
                if (target >= tune.order.size())
                    errorAt(tune.orderLine,
                            "the jump at order position " + std::to_string(i) + " leads outside the list");
                if (i == 0) errorAt(tune.orderLine, "the order list cannot start with a jump");
                if (tune.order[target] & music::jumpBit)
                    errorAt(tune.orderLine,
                            "the jump at order position " + std::to_string(i) + " leads to another jump");
            } else if (!tune.patterns.count(entry)) {
                errorAt(tune.orderLine,
                        "the order list plays pattern " + std::to_string(entry) + ", which is not written");
            }
        }
    }

    std::string file_;
    std::vector<std::string> lines_;
    int number_ = 0;
};

// ---- the module ---------------------------------------------------------------------------------------

void put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t value) {
    bytes[at] = std::uint8_t(value);
    bytes[at + 1] = std::uint8_t(value >> 8);
}

// The module with `fill` spaces after the credit text.
std::vector<std::uint8_t> assemble(const Tune& tune, std::size_t fill) {
    std::vector<std::uint8_t> bytes(music::radSignature, music::radSignature + music::versionOffset);
    bytes.push_back(music::radVersion1);
    const bool described = !tune.credit.empty();
    bytes.push_back(std::uint8_t((described ? music::descriptionFlag : 0) |
                                 (tune.standardRate ? music::standardRateFlag : 0) | tune.speed));
    if (described) {
        for (std::size_t i = 0; i < tune.credit.size(); ++i) {
            if (i) bytes.insert(bytes.end(), {'\r', '\n'});
            bytes.insert(bytes.end(), tune.credit[i].begin(), tune.credit[i].end());
        }
        bytes.insert(bytes.end(), fill, ' ');
        bytes.push_back(0);
    }
    for (const auto& [number, instrument] : tune.instruments) {
        bytes.push_back(std::uint8_t(number));
        const auto record = instrument.record();
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    bytes.push_back(0);
    bytes.push_back(std::uint8_t(tune.order.size()));
    bytes.insert(bytes.end(), tune.order.begin(), tune.order.end());
    const std::size_t table = bytes.size();
    bytes.resize(table + 2 * music::patternCount, 0);
    for (const auto& [number, pattern] : tune.patterns) {
        put16(bytes, table + 2 * std::size_t(number), bytes.size());
        for (std::size_t r = 0; r < pattern.rows.size(); ++r) {
            const Row& row = pattern.rows[r];
            const bool lastRow = r + 1 == pattern.rows.size();
            bytes.push_back(std::uint8_t((lastRow ? music::lastBit : 0) | row.number));
            int lastChannel = 0;
            for (int ch = 0; ch < music::channelCount; ++ch)
                if (!row.cells[ch].empty()) lastChannel = ch;
            for (int ch = 0; ch <= lastChannel; ++ch) {
                const Cell& c = row.cells[ch];
                if (c.empty()) continue;
                bytes.push_back(std::uint8_t((ch == lastChannel ? music::lastBit : 0) | ch));
                const std::uint8_t note = c.note ? std::uint8_t(c.block << 4 | c.note) : 0;
                bytes.push_back(std::uint8_t((c.instrument & 0x10) << 3 | note));
                bytes.push_back(std::uint8_t((c.instrument & 0x0F) << 4 | c.effect));
                if (c.effect) bytes.push_back(c.parameter);
            }
        }
    }
    return bytes;
}

// ---- output -------------------------------------------------------------------------------------------

void writeFile(const std::string& file, const std::string& content) {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f << content;
    f.close();
    if (!f) fail("cannot write " + file);
}

std::string cppSource(const std::string& symbol, const std::string& include, const std::string& sourceName,
                      const std::vector<std::uint8_t>& module, std::size_t fill) {
    std::ostringstream out;
    out << "// Made by the tune compiler from " << std::filesystem::path(sourceName).filename().string()
        << ". Edit that source, not this file.\n";
    out << "// A RAD version 1 module of " << module.size() << " bytes";
    if (fill) out << "; its credit text is filled up with " << fill << " spaces to that length";
    out << ".\n";
    if (!include.empty()) out << "#include \"" << include << "\"\n";
    out << "#include <cstdint>\n\n";
    out << byteArrayDefinition(symbol, module);
    return out.str();
}

struct Options {
    std::string symbol, include, output, rad, source;
    std::optional<std::size_t> length;
};

Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) == 0 && i + 1 >= argc) fail(arg + " wants a value");
        if (arg == "--symbol")
            o.symbol = argv[++i];
        else if (arg == "--include")
            o.include = argv[++i];
        else if (arg == "--output")
            o.output = argv[++i];
        else if (arg == "--rad")
            o.rad = argv[++i];
        else if (arg == "--length") {
            char* end = nullptr;
            const std::string text = argv[++i];
            const unsigned long value = std::strtoul(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || value == 0 || value > music::maxModuleSize)
                fail("--length wants a number of bytes from 1 to " + std::to_string(music::maxModuleSize));
            o.length = value;
        } else if (arg.rfind("--", 0) == 0)
            fail("unknown option " + arg);
        else if (o.source.empty())
            o.source = arg;
        else
            fail("more than one source given");
    }
    if (o.symbol.empty() || o.output.empty() || o.source.empty())
        fail("usage: tunec --symbol NAMESPACE::NAME --output FILE.cpp [--include HEADER] [--rad FILE.rad] "
             "[--length BYTES] SOURCE");
    return o;
}

void compile(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    std::ifstream in(options.source, std::ios::binary);
    if (!in) fail("cannot read " + options.source);
    std::ostringstream text;
    text << in.rdbuf();
    const Tune tune = Reader(options.source, text.str()).read();

    std::vector<std::uint8_t> module = assemble(tune, 0);
    std::size_t fill = 0;
    if (options.length) {
        if (module.size() > *options.length)
            fail(options.source + ": the tune is " + std::to_string(module.size()) + " bytes, " +
                 std::to_string(module.size() - *options.length) + " more than the " +
                 std::to_string(*options.length) + " it must have: shorten its credit text or its patterns");
        fill = *options.length - module.size();
        if (fill && tune.credit.empty())
            fail(options.source + ": the tune is " + std::to_string(module.size()) + " bytes, " +
                 std::to_string(fill) + " short of " + std::to_string(*options.length) +
                 ", and it has no credit text to fill up");
        module = assemble(tune, fill);
    }
    if (module.size() > music::maxModuleSize)
        fail(options.source + ": the tune is " + std::to_string(module.size()) +
             " bytes; a module holds at most " + std::to_string(music::maxModuleSize));

    writeFile(options.output, cppSource(options.symbol, options.include, options.source, module, fill));
    if (!options.rad.empty()) writeFile(options.rad, std::string(module.begin(), module.end()));
}

} // namespace

int main(int argc, char** argv) {
    try {
        compile(argc, argv);
        return 0;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "tunec: error: %s\n", failure.message.c_str());
        return 1;
    }
}
