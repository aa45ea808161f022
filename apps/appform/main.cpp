// appform: the VyO application form, run on the emulated PC by the host.
#include "host/core/run.h"
#include "host/core/wings.h"
#include "program.h"

int main(int argc, char** argv) {
    return host::runDosProgram(
        argc, argv,
        {.name = "appform", .description = "the VyO application form", .wings = host::screenProgramWings()},
        appform::appformProgram);
}
