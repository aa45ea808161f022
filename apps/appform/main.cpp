#include "host/run.h"
#include "program.h"

int main(int argc, char** argv) {
    return host::runDosProgram(argc, argv, {"appform", "the VyO application form"}, appform::appformProgram);
}
