// The console runtime under the programs, as their compiler's runtime library gave it to them: console
// output at the BIOS cursor in the current colours, key reading, Ctrl-Break, text files, heap blocks,
// the exit-procedure chain and the program's end with its run-time error messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/pc.h"
#include "runtime/short_string.h"

namespace runtime {

// ---- console ------------------------------------------------------------------------------------

// The current attribute: bits 0-3 foreground, 4-6 background, 7 blink.
std::uint8_t textAttribute();
void textColour(std::uint8_t colour);     // above 15: low four bits and blink
void textBackground(std::uint8_t colour); // 0-7

// Text goes to the BIOS cursor of page 0 in the current attribute; 7, 8, 10 and 13 act as bell,
// backspace, line feed and carriage return within the console window. Each call is I/O-checked.
void write(std::string_view text);
void write(char c);
void writeln(std::string_view text = {});

char readKey();    // waits; an extended key gives 0, then its scan code on the next call
bool keyPressed(); // a key or a pending scan code waits; removes nothing

// ---- text files ---------------------------------------------------------------------------------

struct TextFile {
    ShortString name;
    int handle = -1; // the file system's handle of the new contents (closed: -1)
    char buffer[128] = {};
    std::size_t buffered = 0;
    bool assigned = false;
};

// Each step is I/O-checked: a failure ends the program with the run-time error of that step.
// A run-time error names the program's line that made the failing call: a default argument of
// Where::current() is the caller's file and line (the compilers' builtins, which every compiler this
// builds with has, also where the standard library has no std::source_location yet).
struct Where {
    const char* file;
    int line;
    static constexpr Where current(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
        return {file, line};
    }
};
void assign(TextFile& file, std::string_view name);
void rewrite(TextFile& file, Where where = Where::current());
void write(TextFile& file, std::string_view text, Where where = Where::current());
void writeln(TextFile& file, std::string_view text = {}, Where where = Where::current());
void close(TextFile& file, Where where = Where::current());

// The name under which a DOS file name is kept in the host's current directory: path separators and
// control characters cannot stand in a portable file name and are left out.
std::string hostFileName(std::string_view dosName);

// ---- heap ---------------------------------------------------------------------------------------

// A block of `size` bytes (at most 65,536) in conventional memory; run-time error 203 when none is left.
pc::FarAddress getMem(std::uint32_t size);

// ---- program end --------------------------------------------------------------------------------

// The exit-procedure slot: a unit saves what it holds, puts its own procedure there, and its
// procedure puts the saved one back first.
extern pc::Procedure exitProc;

[[noreturn]] void halt(int exitCode = 0);
[[noreturn]] void runError(int code, Where where = Where::current());

// Runs a program the way DOS and the runtime start and end one: the runtime's start-up, the program's
// main block, then the exit chain and the final steps however the program ended. Returns its exit code.
int runProgram(pc::Procedure mainBlock);

// ---- inside the runtime -------------------------------------------------------------------------

void startConsole();
void checkBreak();       // ^C and the end with 255 if Ctrl-Break was pressed
void abandonOpenFiles(); // a program that ends with a file still open leaves no partial file
void writeUnchecked(std::string_view text); // the runtime's own messages

} // namespace runtime
