// adintro: the VyO advertisement intro for the Wraiths BBS, on the emulated PC.
#include "host/core/run.h"
#include "host/core/wings.h"
#include "intro.h"

int main(int argc, char** argv) {
    return host::runDosProgram(argc, argv,
                               {"adintro",
                                "the VyO advertisement intro for the Wraiths BBS",
                                true,
                                {320, 200},
                                host::screenProgramWings()},
                               adintro::adintroProgram);
}
