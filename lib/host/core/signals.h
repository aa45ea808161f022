// The signals a terminal program answers while the PC runs: SIGINT, SIGTERM and SIGHUP end the program
// through its exit chain; SIGTSTP (Ctrl-Z) stops it with the terminal given back; SIGCONT takes up again.
// The handlers only set flags; the host looks at them at its next poll, on the PC's thread.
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

// Called from the handler when an end signal comes a second time while the first one is still being
// honoured (the program does not get round to ending): only async-signal-safe work. Then the signal's
// default action ends the process.
void setEmergencyRestore(void (*restore)());

} // namespace host::signals
