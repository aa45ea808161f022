// Where the emulated PC's screen and keyboard meet a person: a window or the terminal.
#pragma once

#include <memory>
#include <string>

#include "host/key_queue.h"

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
    // The program has ended: show its last picture and give the terminal or window back. Returns true
    // when the front end itself leaves the last text screen with the user (the terminal does).
    virtual bool finish() = 0;
};

// nullptr, with the reason in `error`, when no window or terminal can be had.
std::unique_ptr<FrontEnd> openWindow(const char* title, std::string* error);
std::unique_ptr<FrontEnd> openTerminal(std::string* error);

} // namespace host
