// Where the emulated PC's screen and keyboard meet a person: a window or the terminal, each a wing of
// its own that the run reaches through this interface.
#pragma once

#include <chrono>
#include <memory>
#include <thread>

#include "host/core/key_queue.h"
#include "host/core/result.h"

namespace host {

class FrontEnd {
  public:
    virtual ~FrontEnd() = default;
    // A vertical retrace has begun: show the picture as the VGA makes it now.
    virtual void present() = 0;
    // Hand what the person typed to the host's key queue (Ctrl-Break through keys.pressCtrlBreak).
    virtual void pollInput(KeyQueue& keys) = 0;
    virtual void bell() {}
    // Job control: the process is about to stop (give the terminal back as the shell wants it), and it
    // has been continued (take it again and draw the whole picture anew).
    virtual void suspend() {}
    virtual void resume() {}
    // The person has put the program aside where it is shown (a hidden browser tab): the PC stops as a
    // stopped process does, until waitWhileSetAside() returns once it is in view again.
    virtual bool setAside() { return false; }
    virtual void waitWhileSetAside() {}
    // In realtime, the PC waits for the host's clock to reach `due`; a front end whose surroundings
    // draw and take events only while the program gives way (a browser page) gives way meanwhile.
    virtual void waitUntil(std::chrono::steady_clock::time_point due) { std::this_thread::sleep_until(due); }
    // The program has ended: whether this front end keeps its last screen until the person dismisses
    // it (the window does, and says so in its title; the terminal leaves it behind by itself).
    virtual bool holdLastScreen() { return false; }
    // While the last screen is held: shows it and waits until `until` for the person; true once they
    // have dismissed it (a key pressed, the window closed).
    virtual bool dismissedBy(std::chrono::steady_clock::time_point until) {
        (void)until;
        return true;
    }
    // The program has ended: show its last picture and give the terminal or window back. Returns true
    // when the front end itself leaves the last text screen with the user (the terminal does).
    virtual bool finish() = 0;
};

// A window or a terminal, or why none can be had.
using OpenedFrontEnd = Result<std::unique_ptr<FrontEnd>>;

} // namespace host
