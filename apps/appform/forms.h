// The three questionnaires. Each shows its screen, reads its answers in a fixed order at fixed places
// and writes them, labelled, to a text file named after the form and the applicant's initials.
#pragma once

namespace appform {

void coderForm();
void musicianForm();
void bbsForm();

} // namespace appform
