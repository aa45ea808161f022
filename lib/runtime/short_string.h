// The runtime's string: length-prefixed, at most 255 characters of 8 bits. Building a longer one keeps
// its first 255.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// Holds the characters in a fixed array beside a one-byte length, so copies are independent and
// need no heap. Building and joining go through the single-character append, which silently drops
// whatever exceeds the capacity; the length therefore cannot wrap. Reading goes through view(),
// which points into the object and must not outlive it.
class ShortString {
  public:
    static constexpr std::size_t capacity = 255;

    ShortString() = default;
    ShortString(std::string_view text) { append(text); }
    // Lets a literal convert implicitly in one step; going through string_view would take two
    // user-defined conversions, which C++ does not chain.
    ShortString(const char* text) : ShortString(std::string_view(text)) {}

    std::size_t length() const { return length_; }
    bool empty() const { return length_ == 0; }
    char operator[](std::size_t index) const { return chars_[index]; } // 0-based
    // The string must not be empty, as length 0 would index outside the array.
    char back() const { return chars_[length_ - 1]; }
    std::string_view view() const { return {chars_.data(), length_}; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }

    void clear() { length_ = 0; }
    void append(char c) {
        if (length_ < capacity) chars_[length_++] = c;
    }
    void append(std::string_view text) {
        for (char c : text) append(c);
    }
    void dropLast() {
        if (length_ > 0) --length_;
    }

    friend ShortString operator+(ShortString left, std::string_view right) {
        left.append(right);
        return left;
    }
    friend bool operator==(const ShortString& a, const ShortString& b) { return a.view() == b.view(); }
    friend bool operator==(const ShortString& a, std::string_view b) { return a.view() == b; }

  private:
    std::uint8_t length_ = 0;
    std::array<char, capacity> chars_{};
};

} // namespace runtime
