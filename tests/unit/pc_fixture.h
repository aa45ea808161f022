// A freshly powered-on PC for each test, with keys that a test queues typed whenever the program waits
// on an empty keyboard (and Ctrl-Break once they run out, so that nothing waits forever).
#pragma once

#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string_view>
#include <unistd.h>

#include "bios/bios.h"
#include "bios/data_area.h"
#include "bios/keyboard.h"
#include "bios/power_on.h"
#include "host/files/linux_file_system.h"
#include "pc/devices/vga.h"
#include "pc/machine.h"
#include "runtime/file_system.h"

// INT 10h with the registers a video call takes; what the BIOS gives back.
inline bios::Regs call10(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    bios::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    bios::int10(r);
    return r;
}

// The BIOS's count of timer ticks since midnight, the dword in its data area.
inline std::uint32_t biosTicks() {
    return bios::bda::readWord(bios::bda::timerTicks) |
           std::uint32_t(bios::bda::readWord(bios::bda::timerTicks + 2)) << 16;
}

class QueuedKeys : public pc::Host {
  public:
    std::deque<std::uint16_t> keys;
    int bells = 0;

    void type(std::string_view text) {
        for (char c : text) keys.push_back(bios::key::forCharacter(std::uint8_t(c)));
    }
    void keyboardIdle() override {
        if (keys.empty()) {
            bios::pressCtrlBreak();
            return;
        }
        bios::pushKey(keys.front());
        keys.pop_front();
    }
    void bell() override { ++bells; }
};

class PcTest : public ::testing::Test {
  protected:
    QueuedKeys host;

    void SetUp() override {
        pc::attachHost(&host);
        pc::setSpeed(pc::Speed::fast);
        bios::powerOn();
    }
    void TearDown() override {
        pc::attachHost(nullptr);
        pc::tracePorts(nullptr);
    }

    static std::uint16_t cell(int column, int row) {
        return pc::peekWord(pc::colourTextSegment, std::uint16_t((row * 80 + column) * 2));
    }
    static std::string rowText(int row, int column = 0, int length = 80) {
        std::string text;
        for (int c = column; c < column + length; ++c) text += char(cell(c, row) & 0xFF);
        return text;
    }
};

// A PC whose program works in a scratch directory of its own, which is gone after the test, and writes
// its files there through the host's file system.
class ScratchDirectoryTest : public PcTest {
  protected:
    std::filesystem::path previous, directory;
    host::LinuxFileSystem files;

    void SetUp() override {
        PcTest::SetUp();
        runtime::attachFileSystem(&files);
        previous = std::filesystem::current_path();
        directory = std::filesystem::temp_directory_path() / ("vyo-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory);
        std::filesystem::current_path(directory);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(directory);
        runtime::attachFileSystem(nullptr);
        PcTest::TearDown();
    }
    static std::string contents(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};
