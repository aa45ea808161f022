// For the tests of the built-in tunes: a RAD version 1 module taken apart byte by byte on the format's
// own terms, independently of the tune compiler that made it and of the player that plays it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace radwalk {

struct Entry {
    int channel, note, octave, instrument, effect, parameter;
    std::size_t noteAt; // where its note byte lies in the module
};

struct Line {
    int number;
    bool last;
    std::vector<Entry> entries;
};

// A module taken apart. Every read is bounds-checked: a module that ends early fails the test rather
// than reading past its end.
struct Module {
    std::uint8_t flags = 0;
    std::string description;
    std::vector<int> instruments;                               // the numbers, in list order
    std::map<int, std::vector<std::uint8_t>> instrumentRecords; // their 11 register bytes, by number
    std::vector<std::uint8_t> order;
    std::map<int, std::vector<Line>> patterns; // by number, the patterns the table names
    std::size_t end = 0;                       // one past the last byte of pattern data read
};

class Reader {
  public:
    Reader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    std::uint8_t at(std::size_t offset) {
        if (offset >= size_) throw std::out_of_range("read at " + std::to_string(offset));
        return bytes_[offset];
    }

    Module read() {
        Module m;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes_), 16), "RAD by REALiTY!!");
        EXPECT_EQ(at(16), 0x10) << "version";
        m.flags = at(17);
        std::size_t p = 18;
        if (m.flags & 0x80)
            while (at(p++) != 0) m.description += char(bytes_[p - 1]);
        for (int n; (n = at(p++)) != 0; p += 11) {
            m.instruments.push_back(n);
            at(p + 10);
            m.instrumentRecords[n].assign(bytes_ + p, bytes_ + p + 11);
        }
        const std::size_t length = at(p++);
        for (std::size_t i = 0; i < length; ++i) m.order.push_back(at(p++));
        const std::size_t table = p;
        m.end = table + 64;
        for (int pattern = 0; pattern < 32; ++pattern) {
            const std::size_t offset = at(table + 2 * pattern) | at(table + 2 * pattern + 1) << 8;
            if (offset == 0) continue;
            std::vector<Line>& lines = m.patterns[pattern];
            for (std::size_t q = offset;;) {
                Line line{at(q) & 0x7F, (at(q) & 0x80) != 0, {}};
                ++q;
                for (bool lastEntry = false; !lastEntry;) {
                    const std::uint8_t channel = at(q), note = at(q + 1), other = at(q + 2);
                    Entry e{channel & 0x7F,
                            note & 0x0F,
                            (note >> 4) & 7,
                            (note >> 7) * 16 + (other >> 4),
                            other & 0x0F,
                            0,
                            q + 1};
                    q += 3;
                    if (e.effect) e.parameter = at(q++);
                    line.entries.push_back(e);
                    lastEntry = channel & 0x80;
                }
                lines.push_back(line);
                if (line.last) {
                    m.end = std::max(m.end, q);
                    break;
                }
            }
        }
        return m;
    }

  private:
    const std::uint8_t* bytes_;
    std::size_t size_;
};

} // namespace radwalk
