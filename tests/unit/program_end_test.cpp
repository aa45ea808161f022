// A program that ends in the middle of things (a halt inside the timer interrupt, a run-time error in an
// exit procedure, a host hook that ends it) leaves the machine as a program's end should: the exit code
// the runtime's rules give, the whole exit chain run, the interrupt flag set, nothing left in service at
// the interrupt controller, and interrupts and events delivered as before.
#include "bios/bios.h"
#include "bios/keyboard.h"
#include "pc/devices/devices.h"
#include "pc_fixture.h"
#include "runtime/runtime.h"

namespace {

using pc::Ticks;

// What an exit procedure saw when it ran.
struct ExitSeen {
    bool ran = false;
    bool interruptsEnabled = false;
    std::uint8_t inService = 0xFF;
};

using ProgramEndTest = PcTest;

namespace timerHalt {

int ticks;
pc::FarAddress biosHandler;
pc::Procedure savedExitProc;
ExitSeen seen;

// Halts on its fifth tick, after staying past the next timer edge with interrupts off, so that a request
// is waiting when it goes.
void handler() {
    if (++ticks == 5) {
        pc::idleUntil(pc::now() + pc::ticksFromSeconds(0.06));
        runtime::halt(3);
    }
    pc::callFar(biosHandler);
}

// Puts the timer vector back, as the unit that hooked it must.
void exitProcedure() {
    runtime::exitProc = savedExitProc;
    seen = {true, pc::interruptsEnabled(), pc::pic().inServiceBits()};
    pc::setVector(8, biosHandler);
}

void mainBlock() {
    savedExitProc = runtime::exitProc;
    runtime::exitProc = exitProcedure;
    biosHandler = pc::getVector(8);
    pc::disableInterrupts();
    pc::setVector(8, pc::codeAddress(handler));
    pc::enableInterrupts();
    for (;;) pc::idleUntil(pc::now() + 1000);
}

} // namespace timerHalt

TEST_F(ProgramEndTest, HaltInTheTimerInterrupt) {
    timerHalt::ticks = 0;
    timerHalt::seen = {};
    EXPECT_EQ(runtime::runProgram(timerHalt::mainBlock), 3);
    EXPECT_EQ(timerHalt::ticks, 5);
    EXPECT_TRUE(timerHalt::seen.ran);
    EXPECT_TRUE(timerHalt::seen.interruptsEnabled);
    EXPECT_EQ(timerHalt::seen.inService, 0);
    EXPECT_TRUE(pc::interruptsEnabled());
    EXPECT_EQ(pc::pic().inServiceBits(), 0);
    // The request that came while the handler ran is taken at the next bus access, as on a PC whose
    // handler had sent its end of interrupt; then the timer ticks on at its rate.
    std::uint32_t before = biosTicks();
    pc::spendTicks(1);
    EXPECT_EQ(biosTicks(), before + 1);
    pc::idleUntil(pc::now() + pc::ticksFromSeconds(1.0));
    EXPECT_NEAR(double(biosTicks() - before - 1), 18.2, 1.0);
}

// A handler still hooked when the program's last message goes out, halting there: the process does not
// fall over, and that halt gives the exit code.
TEST_F(ProgramEndTest, HaltInAHandlerLeftHookedAtTheVeryEnd) {
    int code = runtime::runProgram([] {
        pc::setVector(8, pc::codeAddress([] { runtime::halt(6); }));
        pc::idleUntil(pc::pit().nextEventTime() - 30); // the next timer edge falls in the error message
        runtime::runError(101);
    });
    EXPECT_EQ(code, 6);
    EXPECT_TRUE(pc::interruptsEnabled());
    EXPECT_EQ(pc::pic().inServiceBits(), 0);
}

namespace exitChain {

std::string order;
pc::Procedure savedA, savedB;
pc::Procedure mainEnd, procedureEnd;

void mainBlock() {
    savedA = runtime::exitProc;
    runtime::exitProc = [] {
        runtime::exitProc = savedA;
        order += "A";
    };
    savedB = runtime::exitProc;
    runtime::exitProc = [] {
        runtime::exitProc = savedB;
        order += "B";
        procedureEnd();
    };
    mainEnd();
}

} // namespace exitChain

// The exit chain runs last installed first, however the program ends. Each halt or run-time error, also
// one inside an exit procedure, sets the exit code and the error (a halt has none) anew; the exit
// procedure that raised it ends, and the chain goes on with the next.
TEST_F(ProgramEndTest, ExitChainRunsLastInstalledFirstThroughHaltsAndRunTimeErrors) {
    struct Case {
        const char* what;
        pc::Procedure mainEnd, procedureEnd;
        int code;
        const char* message; // the start of the line the runtime writes, or none
    };
    const Case cases[] = {
        {"halt, exit procedures return", [] { runtime::halt(7); }, [] {}, 7, nullptr},
        {"run-time error in an exit procedure after a halt", [] { runtime::halt(7); },
         [] { runtime::runError(204); }, 204, "Runtime error 204 at program_end_test.cpp:"},
        {"halt in an exit procedure after a run-time error", [] { runtime::runError(101); },
         [] { runtime::halt(9); }, 9, nullptr},
        {"halt in an exit procedure after a normal end", [] {}, [] { runtime::halt(2); }, 2, nullptr},
        {"run-time error, exit procedures return", [] { runtime::runError(101); }, [] {}, 101,
         "Runtime error 101 at program_end_test.cpp:"},
    };
    for (const Case& c : cases) {
        bios::powerOn();
        exitChain::order.clear();
        exitChain::mainEnd = c.mainEnd;
        exitChain::procedureEnd = c.procedureEnd;
        EXPECT_EQ(runtime::runProgram(exitChain::mainBlock), c.code) << c.what;
        EXPECT_EQ(exitChain::order, "BA") << c.what;
        std::string screen = rowText(0) + rowText(1);
        if (c.message)
            EXPECT_NE(screen.find(c.message), std::string::npos) << c.what << ": " << screen;
        else
            EXPECT_EQ(screen.find("Runtime error"), std::string::npos) << c.what << ": " << screen;
    }
}

// Stands for a window that is closed while the program runs: from then on it holds Ctrl-Break, at every
// retrace or every time the program waits on the keyboard.
class ClosingWindow final : public pc::Host {
  public:
    enum class Hook { retrace, keyboard };
    Hook hook = Hook::retrace;
    int frames = 0;

    void retraceStarted() override {
        ++frames;
        if (hook == Hook::retrace && frames >= 3 && bios::keyBufferEmpty()) bios::pressCtrlBreak();
    }
    void keyboardIdle() override {
        if (hook == Hook::keyboard) bios::pressCtrlBreak();
    }
};

namespace hookEnd {

pc::Procedure savedExitProc;
ExitSeen seen;
bool ownBreakHandler;
bool waitOnKeyboard;

void mainBlock() {
    savedExitProc = runtime::exitProc;
    runtime::exitProc = [] {
        runtime::exitProc = savedExitProc;
        seen = {true, pc::interruptsEnabled(), pc::pic().inServiceBits()};
    };
    // A program may take Ctrl-Break itself and leave at once, from inside the host's hook.
    if (ownBreakHandler) pc::setVector(0x1B, pc::codeAddress([] { runtime::halt(4); }));
    for (;;) {
        if (waitOnKeyboard) {
            runtime::readKey();
        } else {
            while (!(pc::inPort(0x3DA) & 8)) {
            }
            runtime::write(".");
        }
    }
}

} // namespace hookEnd

TEST_F(ProgramEndTest, HostHookEndsTheProgram) {
    struct Case {
        ClosingWindow::Hook hook;
        bool ownBreakHandler;
        int code;
    };
    const Case cases[] = {
        {ClosingWindow::Hook::retrace, false, 255},
        {ClosingWindow::Hook::retrace, true, 4},
        {ClosingWindow::Hook::keyboard, false, 255},
        {ClosingWindow::Hook::keyboard, true, 4},
    };
    for (const Case& c : cases) {
        std::string what =
            std::string(c.hook == ClosingWindow::Hook::retrace ? "at a retrace" : "at a key wait") +
            (c.ownBreakHandler ? ", the program's own Ctrl-Break handler" : "");
        ClosingWindow window;
        window.hook = c.hook;
        pc::attachHost(&window);
        bios::powerOn();
        hookEnd::seen = {};
        hookEnd::ownBreakHandler = c.ownBreakHandler;
        hookEnd::waitOnKeyboard = c.hook == ClosingWindow::Hook::keyboard;
        EXPECT_EQ(runtime::runProgram(hookEnd::mainBlock), c.code) << what;
        EXPECT_TRUE(hookEnd::seen.ran) << what;
        EXPECT_TRUE(hookEnd::seen.interruptsEnabled) << what;
        EXPECT_EQ(hookEnd::seen.inService, 0) << what;
        EXPECT_TRUE(pc::interruptsEnabled()) << what;
        // Events and interrupts go on: the next one is still ahead, and a tenth of a second brings seven
        // frames to the host and about two timer ticks to the BIOS.
        EXPECT_GT(pc::nextEventTime(), pc::now()) << what;
        int frames = window.frames;
        std::uint32_t ticks = biosTicks();
        pc::idleUntil(pc::now() + pc::ticksFromSeconds(0.1));
        EXPECT_EQ(window.frames - frames, 7) << what;
        EXPECT_NEAR(double(biosTicks() - ticks), 1.8, 1.0) << what;
        pc::attachHost(&host);
    }
}

} // namespace
