// Where the emulated PC's screen and keyboard meet a person: a window or the terminal.
#pragma once

#include <memory>
#include <string>

namespace host {

class FrontEnd {
  public:
    virtual ~FrontEnd() = default;
    // A vertical retrace has begun: show the picture as the VGA makes it now.
    virtual void present() = 0;
    // Hand what the person typed to the PC's keyboard (bios::pushKey, bios::pressCtrlBreak).
    virtual void pollInput() = 0;
    virtual void bell() {}
    // The program has ended: show its last picture and give the terminal or window back. Returns true
    // when the front end itself leaves the last text screen with the user (the terminal does).
    virtual bool finish() = 0;
};

// nullptr, with the reason in `error`, when no window or terminal can be had.
std::unique_ptr<FrontEnd> openWindow(const char* title, std::string* error);
std::unique_ptr<FrontEnd> openTerminal(std::string* error);

} // namespace host
