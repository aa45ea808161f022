// appform: the VyO application form, run on the emulated PC by the host.
#include "host/run.h"
#include "program.h"

int main(int argc, char** argv) {
    return host::runDosProgram(argc, argv, {"appform", "the VyO application form"}, appform::appformProgram);
}
