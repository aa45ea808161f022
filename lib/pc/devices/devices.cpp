// The standard devices of this PC: the timer and the interrupt controller of the mainboard, a VGA and
// an AdLib card, each plugged in at the ports it says it answers.
#include "pc/devices/devices.h"

namespace pc {

namespace {

Pit timer;
Pic interruptController;
Vga videoCard;
Opl2Port adlib;

} // namespace

void plugStandardDevices() {
    Ticks t = now();
    timer.powerOn(t);
    interruptController.powerOn();
    videoCard.powerOn();
    adlib.powerOn();
    plugDevice(interruptController, {Pic::ports});
    plugInterruptController(interruptController);
    plugDevice(timer, {Pit::ports});
    plugDevice(adlib, {Opl2Port::ports});
    plugDevice(videoCard, {Vga::ports});
}

Pit& pit() {
    return timer;
}
Pic& pic() {
    return interruptController;
}
Vga& vga() {
    return videoCard;
}
Opl2Port& opl2Port() {
    return adlib;
}

} // namespace pc
