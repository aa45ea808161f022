// The signals a terminal program answers while the PC runs: SIGINT, SIGTERM and SIGHUP end the program
// through its exit chain; SIGTSTP (Ctrl-Z) stops it with the terminal given back; SIGCONT takes up again.
// The handlers only set flags; the host looks at them at its next poll, on the PC's thread. SIGXFSZ is
// ignored, so that a write past the file-size limit (ulimit -f) fails as a full disk does instead of
// killing the process with the terminal and the outputs as they stood.
#pragma once

namespace host::signals {

// Installs the handlers. A signal the shell told us to ignore (nohup's SIGHUP, SIGTSTP in a shell
// without job control) stays ignored, and one the program's own code handles stays with it.
void install();
void remove();

// The signal that asked the program to end, or 0.
int endRequested();
// A stop was asked for (Ctrl-Z, SIGTSTP); taking it clears it.
bool takeStopRequest();
// The process was stopped from outside (SIGSTOP) and has been continued; taking it clears it.
bool takeContinued();
// Stops the process as SIGTSTP's default action does; returns once it is continued.
void stopProcess();

// For a tool without the run's handlers: a write past the file-size limit fails (EFBIG) rather than
// ending the process, unless the tool was started with SIGXFSZ handled or ignored already.
void takeFileSizeLimitAsWriteError();

// Called from the handler when an end signal comes a second time while the first one is still being
// honoured (the program does not get round to ending): only async-signal-safe work. Then the signal's
// default action ends the process.
void setEmergencyRestore(void (*restore)());

} // namespace host::signals
