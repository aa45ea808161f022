// Small RAD v1 modules put together field by field for the tests, with the offsets of their parts, so
// that a test can break one field and say where the break is.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct RadModuleBuilder {
    std::uint8_t flags = 0x06; // speed 6, 50 Hz; the description bit follows `description`
    std::optional<std::string> description;
    std::vector<std::pair<std::uint8_t, std::array<std::uint8_t, 11>>> instruments;
    std::vector<std::uint8_t> order = {0};
    std::map<int, std::vector<std::uint8_t>> patterns; // pattern number -> its stored lines

    std::size_t instrumentsStart() const { return 18 + (description ? description->size() + 1 : 0); }
    std::size_t orderLengthAt() const { return instrumentsStart() + instruments.size() * 12 + 1; }
    std::size_t orderStart() const { return orderLengthAt() + 1; }
    std::size_t patternTableStart() const { return orderStart() + order.size(); }
    // Patterns follow the table in the order of their numbers.
    std::size_t patternStart(int n) const {
        std::size_t at = patternTableStart() + 64;
        for (auto& [number, lines] : patterns) {
            if (number == n) return at;
            at += lines.size();
        }
        return 0;
    }

    std::vector<std::uint8_t> bytes() const {
        std::string signature = "RAD by REALiTY!!";
        std::vector<std::uint8_t> b(signature.begin(), signature.end());
        b.push_back(0x10);
        b.push_back(std::uint8_t(description ? flags | 0x80 : flags & 0x7F));
        if (description) {
            b.insert(b.end(), description->begin(), description->end());
            b.push_back(0);
        }
        for (auto& [number, registers] : instruments) {
            b.push_back(number);
            b.insert(b.end(), registers.begin(), registers.end());
        }
        b.push_back(0);
        b.push_back(std::uint8_t(order.size()));
        b.insert(b.end(), order.begin(), order.end());
        std::array<std::uint16_t, 32> table{};
        for (auto& [number, lines] : patterns)
            table[std::size_t(number)] = std::uint16_t(patternStart(number));
        for (std::uint16_t offset : table) {
            b.push_back(std::uint8_t(offset));
            b.push_back(std::uint8_t(offset >> 8));
        }
        for (auto& [number, lines] : patterns) b.insert(b.end(), lines.begin(), lines.end());
        return b;
    }
};
