// The wings of a program with a screen on the Linux desktop: the window, the terminal, the sound card,
// video captures, screenshots and the disk, named for the run.
#include "host/core/wings.h"

#include "host/audio/audio.h"
#include "host/files/linux_file_system.h"
#include "host/png/png.h"
#include "host/terminal/terminal_front_end.h"
#include "host/video/video_capture.h"
#include "host/window/window.h"

namespace host {

Wings screenProgramWings() {
    return {openWindow, openTerminal, openSoundCard, openCapture, writePng, makeLinuxDisk};
}

} // namespace host
