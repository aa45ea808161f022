// The standard devices of this PC: the timer and the interrupt controller of the mainboard, a VGA and
// an AdLib card, at their usual ports.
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
    plugDevice(interruptController, {{0x20, 0x21}});
    plugInterruptController(interruptController);
    plugDevice(timer, {{0x40, 0x43}});
    plugDevice(adlib, {{0x388, 0x389}});
    plugDevice(videoCard, {{0x3C0, 0x3DF}});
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
