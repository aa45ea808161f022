// The desktop's wings, named for the run.
#include "host/desktop/desktop.h"

#include "host/audio/audio.h"
#include "host/files/linux_file_system.h"
#include "host/png/png.h"
#include "host/terminal/terminal_front_end.h"
#include "host/video/video_capture.h"
#include "host/window/window.h"

namespace host {

Wings desktopWings() {
    return {openWindow, openTerminal, openSoundCard, openCapture, writePng, makeLinuxDisk};
}

} // namespace host
