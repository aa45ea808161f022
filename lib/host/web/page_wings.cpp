// The wings of a program with a screen on the browser page, named for the run: the canvas and keys,
// the page's sound, screenshots and files offered as downloads, and the exit status told to the page.
#include "host/core/wings.h"

#include <sys/stat.h>

#include "host/web/page.h"
#include "host/web/page_front_end.h"
#include "host/web/page_outputs.h"

namespace host {

Wings screenProgramWings() {
    // Emscripten's file system starts with every permission masked (umask 0777), so that each file a run
    // writes would have mode 0: the run's files are made as a Linux session makes them.
    ::umask(022);
    return {.openWindow = page::openFrontEnd,
            .openSoundCard = page::openSoundCard,
            .writePng = page::writePng,
            .makeDisk = page::makeDisk,
            .ended = vyo_page_ended};
}

} // namespace host
